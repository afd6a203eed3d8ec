#pragma once
// Audio inputs: listing them and reading one as mono samples. The real layer is PortAudio
// (ALSA, PulseAudio and JACK on Linux, WASAPI and MME on Windows); tests use the fake of
// tests/support/audio_fake.hpp.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vedad::platform {

struct AudioDevice {
  std::string Name;  // as the system lists it: the choice is kept under it
  int Channels = 0;  // input channels
  bool Default = false;
};

// One input open for reading, owned by the listening task.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual double rate() const = 0;
  // Blocks until samples.size() mono samples arrived (the first channel, or the mean of the
  // first two when the stream was opened as a stereo pair); an error when the input has gone.
  virtual Status read(std::span<float> samples) = 0;
};

class AudioInputs {
 public:
  virtual ~AudioInputs() = default;
  // Looks again at what is plugged in (an input that came back shows up only then); no stream
  // may be open.
  virtual Status rescan() = 0;
  virtual std::vector<AudioDevice> list() = 0;
  // Opens the named input (empty: the system's default). stereo mixes the first two channels;
  // a device with one channel is read as it is.
  virtual Result<std::unique_ptr<AudioStream>> open(const std::string& name, bool stereo) = 0;
};

std::shared_ptr<AudioInputs> portAudioInputs();

}  // namespace vedad::platform
