#pragma once
// WAV files for the tempo command: PCM 8/16/24/32-bit or float, any rate, any channel count,
// mixed to one channel.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace vedad::audio {

struct Sound {
  double Rate = 0;
  int Channels = 0;
  std::vector<float> Mono;  // the channels' mean, -1 to 1
};

// The sound of a WAV file's bytes.
Result<Sound> parseWav(std::string_view bytes);

// The sound of the WAV file at path.
Result<Sound> readWav(const std::string& path);

}  // namespace vedad::audio
