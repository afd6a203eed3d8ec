/*
 * Plays the test's samples through streams opened by input name. A plugged list reaches listing
 * and opening only after a rescan, while an open stream checks the plugged list itself on each
 * read, so an unplug needs no rescan to fail it. Streams call back into the fake that opened them,
 * so it must outlive them.
 */
#include "support/audio_fake.hpp"

#include <algorithm>
#include <thread>

namespace vedad::test {
namespace {

class FakeStream : public platform::AudioStream {
 public:
  FakeStream(FakeAudio& audio, std::string name) : audio_(audio), name_(std::move(name)) {}
  double rate() const override { return audio_.rate(); }
  Status read(std::span<float> out) override {
    // A little time passes, as with a real input, without holding the test up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!audio_.present(name_)) return fail("오디오 입력이 끊겼습니다");
    const std::vector<float> s = audio_.samples();
    // The position carries over between reads: with 3 samples, a read of 5 takes 0, 1, 2, 0, 1 and
    // the next starts at 2.
    for (float& v : out) v = s.empty() ? 0.0f : s[at_++ % s.size()];
    return {};
  }

 private:
  FakeAudio& audio_;
  std::string name_;
  std::size_t at_ = 0;
};

}  // namespace

void FakeAudio::plug(std::vector<platform::AudioDevice> devices) {
  std::lock_guard l(mutex_);
  devices_ = std::move(devices);
}

void FakeAudio::play(std::vector<float> samples) {
  std::lock_guard l(mutex_);
  samples_ = std::move(samples);
}

Status FakeAudio::rescan() {
  std::lock_guard l(mutex_);
  seen_ = devices_;
  return {};
}

std::vector<platform::AudioDevice> FakeAudio::list() {
  std::lock_guard l(mutex_);
  return seen_;
}

Result<std::unique_ptr<platform::AudioStream>> FakeAudio::open(const std::string& name,
                                                               bool stereo) {
  std::lock_guard l(mutex_);
  std::string found;
  for (const auto& d : seen_) {
    // An empty name picks the default input; if several match, the last wins.
    if (name.empty() ? d.Default : d.Name == name) found = d.Name;
  }
  if (found.empty())
    return fail(name.empty() ? "오디오 입력 장치가 없습니다"
                             : "오디오 입력을 찾을 수 없습니다: " + name);
  ++opens_;
  lastStereo_ = stereo;
  // The stream keeps the resolved name, so a later change of default does not move it.
  return std::make_unique<FakeStream>(*this, found);
}

bool FakeAudio::present(const std::string& name) {
  std::lock_guard l(mutex_);
  return std::any_of(devices_.begin(), devices_.end(),
                     [&](const auto& d) { return d.Name == name; });
}

std::vector<float> FakeAudio::samples() {
  std::lock_guard l(mutex_);
  return samples_;
}

}  // namespace vedad::test
