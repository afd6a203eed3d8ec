#pragma once
// Audio inputs for tests: a list that the test changes (an input unplugged and plugged in
// again), streams that play the test's samples in a loop and fail once their input is gone.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_input.hpp"

namespace vedad::test {

class FakeAudio : public platform::AudioInputs {
 public:
  explicit FakeAudio(double rate = 8000) : rate_(rate) {}

  // The inputs present; an input missing from it fails its open stream.
  void plug(std::vector<platform::AudioDevice> devices);
  // What every stream plays, looped (silence when empty).
  void play(std::vector<float> samples);
  // Opens so far, and the channels mode of the last.
  int opens() const { return opens_; }
  bool lastStereo() const { return lastStereo_; }

  Status rescan() override;
  std::vector<platform::AudioDevice> list() override;
  Result<std::unique_ptr<platform::AudioStream>> open(const std::string& name,
                                                      bool stereo) override;

  // For the streams.
  bool present(const std::string& name);
  std::vector<float> samples();
  double rate() const { return rate_; }

 private:
  const double rate_;
  std::mutex mutex_;
  std::vector<platform::AudioDevice> devices_, seen_;
  std::vector<float> samples_;
  std::atomic<int> opens_ = 0;
  std::atomic<bool> lastStereo_ = false;
};

}  // namespace vedad::test
