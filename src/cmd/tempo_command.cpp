/*
 * Feeds a WAV file's samples to the beat tracker in one-second blocks and prints its state after
 * each.
 */
#include "cmd/tempo_command.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "audio/beat_tracker.hpp"
#include "audio/wav.hpp"

namespace vedad {

int runTempo(const std::string& path, std::FILE* out) {
  auto sound = audio::readWav(path);
  if (!sound) {
    std::fprintf(stderr, "%s\n", sound.error().text().c_str());
    return 1;
  }
  audio::BeatTracker tracker(sound->Rate);
  const auto second = static_cast<std::size_t>(sound->Rate);
  const std::span<const float> all(sound->Mono);
  // At a rate of 48000, 120000 samples make blocks of 48000, 48000 and 24000; a file without
  // samples prints nothing.
  for (std::size_t at = 0, t = 1; at < all.size(); at += second, ++t) {
    tracker.push(all.subspan(at, std::min(second, all.size() - at)));
    std::string beats;
    for (double b : tracker.takeBeats()) {
      // Beats timed before the start are left out; testing the text, not the position, for the
      // comma keeps the list valid JSON.
      if (b < 0) continue;
      beats += fmt::format("{}{:.3f}", beats.empty() ? "" : ",", b);
    }
    // The last line covers the piece's tail, timed by its true end.
    const double time = std::min(static_cast<double>(t), tracker.now());
    fmt::print(out, "{{\"t\":{:.2f},\"bpm\":{:.2f},\"confidence\":{:.2f},\"beats\":[{}]}}\n", time,
               tracker.bpm(), tracker.confidence(), beats);
  }
  std::fflush(out);
  return 0;
}

}  // namespace vedad
