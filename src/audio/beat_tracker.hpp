#pragma once
// Follows the beat of music: an onset strength from the spectral flux of log-compressed bands
// (one value every 10 ms), the tempo from its autocorrelation over the last 7 s, and the beats
// from a prediction that each beat's onsets correct. Pure computation, fed mono samples; time is
// the audio's own (seconds of samples fed).
#include <memory>
#include <span>
#include <vector>

namespace vedad::audio {

class BeatTracker {
 public:
  explicit BeatTracker(double rate);
  ~BeatTracker();
  BeatTracker(const BeatTracker&) = delete;
  BeatTracker& operator=(const BeatTracker&) = delete;

  void push(std::span<const float> samples);

  // The beats found since the last call, in seconds of audio. A beat is known about 0.1 s after
  // it falls, once the onsets around it were heard.
  std::vector<double> takeBeats();

  // The tempo; 0 until one was found. It stays through a break.
  double bpm() const;
  // 0 to 1: how clearly the recent onsets fall on the beats found. Falls in a break.
  double confidence() const;
  // The last beat, in seconds of audio; negative before the first.
  double lastBeat() const;
  // Seconds of audio fed so far.
  double now() const;

  // Keeps the tempo as it is (the operator locked it); the beats still follow the music.
  void setLocked(bool locked);
  // The operator's octave fix: the tempo times factor (2 or 0.5), kept until the music clearly
  // says otherwise.
  void scale(double factor);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vedad::audio
