// The audio inputs through PortAudio, the same on both systems.
#include <portaudio.h>

#include <vector>

#include "platform/audio_input.hpp"

namespace vedad::platform {
namespace {

constexpr const char* kNoInput = "오디오 입력 장치가 없습니다";

Error paError(PaError e) {
  return Error(Pa_GetErrorText(e));
}

// Owns a stream that is already open and started; the destructor stops and closes it. channels
// must be the count the stream was opened with, as read() sizes its buffer by it.
class PaStreamReader : public AudioStream {
 public:
  PaStreamReader(PaStream* stream, int channels, double rate)
      : stream_(stream), channels_(channels), rate_(rate) {}
  ~PaStreamReader() override {
    Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
  }
  double rate() const override { return rate_; }
  Status read(std::span<float> samples) override {
    // Stereo frames arrive interleaved, so 512 samples need room for 1024 floats; a smaller buffer
    // would be written past its end. As a member it keeps its memory between reads.
    buffer_.resize(samples.size() * static_cast<std::size_t>(channels_));
    const PaError e =
        Pa_ReadStream(stream_, buffer_.data(), static_cast<unsigned long>(samples.size()));
    // An overflow lost a few samples the tracker can do without.
    if (e != paNoError && e != paInputOverflowed)
      return fail("오디오 입력이 끊겼습니다", paError(e));
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // A pair sits at 2i and 2i + 1: 0.2 and 0.6 give 0.4.
      samples[i] = channels_ == 2 ? 0.5f * (buffer_[2 * i] + buffer_[2 * i + 1]) : buffer_[i];
    }
    return {};
  }

 private:
  PaStream* stream_;
  int channels_;
  double rate_;
  std::vector<float> buffer_;
};

// Keeps PortAudio's start and end calls paired: ready_ is true only between a successful
// Pa_Initialize and its Pa_Terminate. Until rescan() or open() has started it, list() is empty.
class PortAudioInputs : public AudioInputs {
 public:
  ~PortAudioInputs() override {
    if (ready_) Pa_Terminate();
  }
  Status rescan() override {
    // PortAudio gathers its devices when it is initialized, so it has to end and start again to
    // find new ones. Ending it also closes open streams, which a live PaStreamReader would still
    // use.
    if (ready_) Pa_Terminate();
    const PaError e = Pa_Initialize();
    ready_ = e == paNoError;
    if (!ready_) return fail("오디오 시스템을 시작할 수 없습니다", paError(e));
    return {};
  }
  std::vector<AudioDevice> list() override {
    std::vector<AudioDevice> out;
    if (!ready_) return out;
    const PaDeviceIndex standard = Pa_GetDefaultInputDevice();
    for (PaDeviceIndex i = 0, n = Pa_GetDeviceCount(); i < n; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (!info || info->maxInputChannels < 1) continue;
      out.push_back(
          {.Name = name(i), .Channels = info->maxInputChannels, .Default = i == standard});
    }
    return out;
  }
  Result<std::unique_ptr<AudioStream>> open(const std::string& wanted, bool stereo) override {
    if (!ready_) {
      if (auto r = rescan(); !r) return std::unexpected(r.error());
    }
    PaDeviceIndex device = paNoDevice;
    if (wanted.empty()) {
      device = Pa_GetDefaultInputDevice();
    } else {
      for (PaDeviceIndex i = 0, n = Pa_GetDeviceCount(); i < n; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        // No early exit: among devices of equal name the highest index is taken.
        if (info && info->maxInputChannels > 0 && name(i) == wanted) device = i;
      }
      if (device == paNoDevice) return fail("오디오 입력을 찾을 수 없습니다: " + wanted);
    }
    if (device == paNoDevice) return fail(kNoInput);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters in{};
    in.device = device;
    // A mono device stays mono: its one channel is never mixed as a pair.
    in.channelCount = stereo && info->maxInputChannels >= 2 ? 2 : 1;
    in.sampleFormat = paFloat32;
    in.suggestedLatency = info->defaultHighInputLatency;
    PaStream* stream = nullptr;
    const double rate = info->defaultSampleRate;
    // Passing no callback makes this a blocking stream, which Pa_ReadStream needs; the null output
    // parameters make it input only.
    const PaError e = Pa_OpenStream(&stream, &in, nullptr, rate, 512, paNoFlag, nullptr, nullptr);
    if (e != paNoError) return fail("오디오 입력을 열 수 없습니다: " + name(device), paError(e));
    if (const PaError s = Pa_StartStream(stream); s != paNoError) {
      // No PaStreamReader owns the stream yet, so it must be closed here.
      Pa_CloseStream(stream);
      return fail("오디오 입력을 열 수 없습니다: " + name(device), paError(s));
    }
    return std::make_unique<PaStreamReader>(stream, in.channelCount, rate);
  }

 private:
  // The device's name with its host API, as the dialog lists it.
  static std::string name(PaDeviceIndex i) {
    // open() compares against this exact text, such as "Mic (ALSA)", so a new format would no
    // longer match names kept earlier.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
    return std::string(info->name) + (host ? " (" + std::string(host->name) + ")" : "");
  }

  bool ready_ = false;
};

}  // namespace

std::shared_ptr<AudioInputs> portAudioInputs() {
  return std::make_shared<PortAudioInputs>();
}

}  // namespace vedad::platform
