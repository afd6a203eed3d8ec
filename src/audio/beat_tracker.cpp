#include "audio/beat_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

#include <kiss_fftr.h>

namespace vedad::audio {
namespace {

constexpr double kHistorySeconds = 8;    // onsets kept
constexpr double kWindowSeconds = 7;     // onsets the tempo is taken from
constexpr double kRecentSeconds = 4;     // how fast old onsets weigh less
constexpr double kMaxLagSeconds = 4;     // the longest lag of the comb
constexpr double kEstimateEvery = 0.25;  // seconds between tempo estimates
constexpr double kFirstEstimate = 2.0;   // seconds of audio before the first
constexpr double kYoungSeconds = 4;      // after the first tempo, an octave change comes as easily
constexpr double kMinBPM = 40, kMaxBPM = 240;
constexpr int kBands = 24;
// The beat moves half a beat when the high band falls kOffBeatRatio times more between the
// beats than on them, kOffRun beats in a row.
constexpr double kOffBeatRatio = 1.7;
constexpr int kOffRun = 2;

// How much a tempo is expected: most music sits between 80 and 160 BPM, and a wide prior lets
// the half of a fast tempo win on the pulse of its bars.
double prior(double bpm) {
  const double octaves = std::log2(bpm / 120.0);
  return std::exp(-0.5 * octaves * octaves / (0.4 * 0.4));
}

// a and b are the same pulse at another metrical level (2, 3 and 3/2 apart either way).
bool octaveRelated(double a, double b) {
  for (double r : {2.0, 0.5, 1.5, 1.0 / 1.5, 3.0, 1.0 / 3.0}) {
    if (std::abs(a / b / r - 1) < 0.04) return true;
  }
  return false;
}

}  // namespace

struct BeatTracker::State {
  double rate;
  int hop, n;
  double fps;
  kiss_fftr_cfg fft = nullptr;
  std::vector<float> window, ring, frame;
  std::vector<kiss_fft_cpx> spectrum;
  std::size_t ringAt = 0;
  int fill = 0;  // samples of the current hop
  std::vector<std::pair<int, int>> bands;
  std::vector<float> prevBands;

  // Onset strength per frame; frames_ counts every frame made.
  std::deque<float> onsets;
  std::deque<float> lows;   // the flux of the bands under 200 Hz: kick and bass mark the beat
  std::deque<float> highs;  // the flux over 2.5 kHz less its local mean: hats accented and
                            // snares cracking on the beat
  std::deque<float> mids;   // the flux from 200 Hz to 2.5 kHz less its local mean: the snare
  // A band's flux less its mean over the last 20 frames, so a steady sound or noise gives no
  // onsets.
  struct AboveLocalMean {
    std::deque<float> recent;
    double sum = 0;
    double operator()(double v) {
      recent.push_back(static_cast<float>(v));
      sum += v;
      if (recent.size() > 20) {
        sum -= recent.front();
        recent.pop_front();
      }
      return std::max(0.0, v - sum / static_cast<double>(recent.size()));
    }
  };
  AboveLocalMean fluxAbove, highAbove, midAbove;
  long frames = 0;
  double longLevel = 0;  // slow mean of the onset strength

  // Tempo.
  double natural = 0;  // the music's tempo as found, BPM; 0 = none yet
  double factor = 1;   // the operator's octave fix
  bool locked = false;
  double candidate = 0;
  int agree = 0;
  long nextEstimate = 0;
  long foundAt = 0;            // the frame the first tempo was found at
  std::deque<int> levelVotes;  // the recent estimates' metrical level: 1 twice as fast, -1 half

  // Beats, in frames.
  double period = 0;
  double next = -1;
  bool phased = false;
  std::deque<double> beats;
  std::vector<double> found;
  double conf = 0;
  int lost = 0;    // beats in a row of loud music off the beat
  int offRun = 0;  // beats in a row whose high band fell half-way between

  explicit State(double r) : rate(r) {
    hop = std::max(1, static_cast<int>(std::lround(rate / 100)));
    n = 1;
    while (n < 2 * hop) n *= 2;
    fps = rate / hop;
    fft = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    window.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      window[static_cast<std::size_t>(i)] =
          static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    }
    ring.assign(static_cast<std::size_t>(n), 0.0f);
    frame.resize(static_cast<std::size_t>(n));
    spectrum.resize(static_cast<std::size_t>(n / 2 + 1));
    // Log-spaced bands from 30 Hz to 15 kHz (or the top of the rate), at least one bin each.
    const double top = std::min(15000.0, rate / 2 * 0.95), bottom = 30.0;
    int lo = std::max(1, static_cast<int>(bottom * n / rate));
    for (int b = 0; b < kBands; ++b) {
      const double edge = bottom * std::pow(top / bottom, (b + 1.0) / kBands);
      int hi = std::max(lo + 1, static_cast<int>(edge * n / rate));
      hi = std::min(hi, n / 2);
      if (lo >= hi) break;
      bands.emplace_back(lo, hi);
      lo = hi;
    }
    prevBands.assign(bands.size(), 0.0f);
  }
  ~State() { kiss_fftr_free(fft); }

  double frameSeconds(double f) const { return ((f + 1) * hop - n / 2.0) / rate; }

  // The onset strength at frame f (fractional: between the two frames), 0 outside the history.
  double onsetAt(double f) const {
    const double first = static_cast<double>(frames - static_cast<long>(onsets.size()));
    const double i = f - first;
    if (i < 0 || i > static_cast<double>(onsets.size() - 1)) return 0;
    const auto a = static_cast<std::size_t>(i);
    const double t = i - static_cast<double>(a);
    const double va = onsets[a];
    const double vb = a + 1 < onsets.size() ? onsets[a + 1] : va;
    return va + (vb - va) * t;
  }

  // What places the beat: the onsets, and the low bands' more.
  double phaseAt(double f) const {
    const double first = static_cast<double>(frames - static_cast<long>(lows.size()));
    const double i = std::round(f - first);
    const double l =
        i < 0 || i >= static_cast<double>(lows.size()) ? 0 : lows[static_cast<std::size_t>(i)];
    return onsetAt(f) + l;
  }

  // The largest high-band onset within 3 frames of f.
  double highNear(double f) const {
    const double first = static_cast<double>(frames - static_cast<long>(highs.size()));
    double m = 0;
    for (int d = -3; d <= 3; ++d) {
      const double i = std::round(f - first) + d;
      if (i >= 0 && i < static_cast<double>(highs.size())) {
        m = std::max(m, static_cast<double>(highs[static_cast<std::size_t>(i)]));
      }
    }
    return m;
  }

  // The largest onset within r frames of f.
  double peakNear(double f, int r) const {
    double m = 0;
    for (int d = -r; d <= r; ++d) m = std::max(m, onsetAt(f + d));
    return m;
  }

  // The value of a band's flux at frame f, 0 outside its history.
  static double valueAt(const std::deque<float>& d, long frames, double f) {
    const double first = static_cast<double>(frames - static_cast<long>(d.size()));
    const double i = std::round(f - first);
    return i < 0 || i >= static_cast<double>(d.size()) ? 0 : d[static_cast<std::size_t>(i)];
  }
  // The largest of a band's flux within r frames of f.
  static double peakIn(const std::deque<float>& d, long frames, double f, int r) {
    double m = 0;
    for (int k = -r; k <= r; ++k) m = std::max(m, valueAt(d, frames, f + k));
    return m;
  }
  // How a band's flux repeats after lag frames (the best of the frames about it), against how
  // it matches itself, over the tempo's window; 0 for a lag the window cannot hold.
  double bandAcf(const std::deque<float>& d, double lag) const {
    const auto w = std::min(d.size(), static_cast<std::size_t>(kWindowSeconds * fps));
    const std::size_t first = d.size() - w;
    double mean = 0;
    for (std::size_t i = first; i < d.size(); ++i) mean += d[i];
    mean /= static_cast<double>(w);
    auto acfAt = [&](std::size_t l) {
      double s = 0;
      for (std::size_t i = first + l; i < d.size(); ++i) s += (d[i] - mean) * (d[i - l] - mean);
      return s;
    };
    const double zero = acfAt(0);
    if (zero <= 1e-12) return 0;
    const auto a = static_cast<std::size_t>(lag);
    if (a + 2 >= w) return 0;
    double m = -1e9;
    for (std::size_t l = a > 0 ? a - 1 : 0; l <= a + 2; ++l) m = std::max(m, acfAt(l));
    return m / zero;
  }
  // The phase (0 up to tau, in half frames) whose comb of beats k = first..last periods back
  // from `from` meets the most of strength.
  template <class Strength>
  static double combPhase(double tau, double from, int first, int last, Strength strength) {
    double best = -1, phase = 0;
    for (double phi = 0; phi < tau; phi += 0.5) {
      double s = 0;
      for (int k = first; k <= last; ++k) s += strength(from - phi - k * tau);
      if (s > best) {
        best = s;
        phase = phi;
      }
    }
    return phase;
  }

  // At the beats of bpm that the onsets meet best: the onsets on the odd 32nd notes between them
  // against those on the 16th notes.
  double offGrid(double bpm) const {
    const double tau = 60 * fps / bpm;
    const double now = static_cast<double>(frames - 1) - 3;
    const double span = std::min(6 * fps, static_cast<double>(onsets.size()) - 8);
    const int count = std::max(1, static_cast<int>(span / tau) - 1);
    const double phase = combPhase(tau, now, 1, count, [&](double f) { return phaseAt(f); });
    double even = 0, odd = 0;
    for (int k = 1; k <= count; ++k) {
      for (int j = 0; j < 8; ++j) {
        const double v = peakNear(now - phase - k * tau + j * tau / 8, 1);
        (j % 2 ? odd : even) += v;
      }
    }
    return odd / (even + 1e-9);
  }

  // The snare band half-way between the beats of bpm that the kick band leads, against on them.
  double midRatio(double bpm) const {
    const double tau = 60 * fps / bpm;
    const double now = static_cast<double>(frames - 1) - 3;
    const double span = std::min(6 * fps, static_cast<double>(lows.size()) - 8);
    const int count = std::max(1, static_cast<int>(span / tau));
    const double phase =
        combPhase(tau, now, 0, count - 1, [&](double f) { return peakIn(lows, frames, f, 1); });
    double on = 0, off = 0;
    for (int k = 0; k < count; ++k) {
      on += peakIn(mids, frames, now - phase - k * tau, 1);
      off += peakIn(mids, frames, now - phase - (k + 0.5) * tau, 1);
    }
    return off / (on + 1e-9);
  }

  void analyse() {
    for (int i = 0; i < n; ++i) {
      frame[static_cast<std::size_t>(i)] =
          ring[(ringAt + static_cast<std::size_t>(i)) % ring.size()] *
          window[static_cast<std::size_t>(i)];
    }
    kiss_fftr(fft, frame.data(), spectrum.data());
    // Log-compressed band magnitudes; their rises summed are the flux.
    double flux = 0, low = 0, high = 0, mid = 0;
    const double scale = 2.0 / n;
    for (std::size_t b = 0; b < bands.size(); ++b) {
      double sum = 0;
      for (int k = bands[b].first; k < bands[b].second; ++k) {
        const auto& c = spectrum[static_cast<std::size_t>(k)];
        sum += std::sqrt(c.r * c.r + c.i * c.i) * scale;
      }
      const auto v =
          static_cast<float>(std::log1p(1000.0 * sum / (bands[b].second - bands[b].first)));
      flux += std::max(0.0f, v - prevBands[b]);
      if (bands[b].second * rate / n < 200) low += std::max(0.0f, v - prevBands[b]);
      if (bands[b].first * rate / n >= 2500) high += std::max(0.0f, v - prevBands[b]);
      if (bands[b].first * rate / n >= 200 && bands[b].second * rate / n <= 2500)
        mid += std::max(0.0f, v - prevBands[b]);
      prevBands[b] = v;
    }
    const double o = fluxAbove(flux);
    onsets.push_back(static_cast<float>(o));
    lows.push_back(static_cast<float>(low));
    highs.push_back(static_cast<float>(highAbove(high)));
    mids.push_back(static_cast<float>(midAbove(mid)));
    if (onsets.size() > static_cast<std::size_t>(kHistorySeconds * fps)) {
      mids.pop_front();
      onsets.pop_front();
      lows.pop_front();
      highs.pop_front();
    }
    const double a = 1.0 / (15 * fps);
    longLevel += a * (o - longLevel);
    ++frames;

    if (frames >= static_cast<long>(kFirstEstimate * fps) && frames >= nextEstimate) {
      nextEstimate = frames + static_cast<long>(kEstimateEvery * fps);
      estimate();
    }
    track();
  }

  // The tempo of the recent onsets: the lag whose multiples repeat them best, weighted by how
  // likely the tempo is.
  void estimate() {
    const auto w = std::min(onsets.size(), static_cast<std::size_t>(kWindowSeconds * fps));
    std::vector<double> x(w), weight(w);
    const std::size_t first = onsets.size() - w;
    double mean = 0;
    for (std::size_t i = 0; i < w; ++i) {
      // A light smoothing widens the onsets' peaks, so a lag between two frames still meets them.
      const std::size_t j = first + i;
      const double prev = j > first ? onsets[j - 1] : onsets[j];
      const double nxt = j + 1 < onsets.size() ? onsets[j + 1] : onsets[j];
      x[i] = 0.25 * prev + 0.5 * onsets[j] + 0.25 * nxt;
      mean += x[i];
    }
    mean /= static_cast<double>(w);
    for (std::size_t i = 0; i < w; ++i) {
      x[i] -= mean;
      weight[i] = std::exp(-static_cast<double>(w - 1 - i) / (kRecentSeconds * fps));
    }
    const auto maxLag = std::min(static_cast<std::size_t>(kMaxLagSeconds * fps), w * 6 / 10);
    std::vector<double> acf(maxLag + 2, 0.0);
    for (std::size_t l = 0; l < acf.size(); ++l) {
      double sum = 0, norm = 0;
      for (std::size_t i = l; i < w; ++i) {
        sum += weight[i] * x[i] * x[i - l];
        norm += weight[i];
      }
      acf[l] = norm > 0 ? sum / norm : 0;
    }
    if (acf[0] <= 1e-12) return;
    auto at = [&](double lag) {
      const auto a = static_cast<std::size_t>(lag);
      if (a + 1 >= acf.size()) return 0.0;
      const double t = lag - static_cast<double>(a);
      return acf[a] + (acf[a + 1] - acf[a]) * t;
    };
    auto comb = [&](double bpm) {
      const double tau = 60 * fps / bpm;
      double sum = 0;
      int k = 1;
      for (; k <= 8 && k * tau <= static_cast<double>(maxLag); ++k) sum += at(k * tau);
      return k > 1 ? sum / (k - 1) / acf[0] : 0.0;
    };
    double best = 0, bestScore = -1;
    for (double bpm = kMinBPM; bpm <= kMaxBPM; bpm += 0.5) {
      const double s = comb(bpm) * prior(bpm);
      if (s > bestScore) {
        bestScore = s;
        best = bpm;
      }
    }
    if (bestScore <= 0) return;
    // When a clear pulse half as fast again repeats the onsets at least as well, the best is the
    // beat's 2/3 (a fast beat's off-beats line up with it) and only the prior chose it.
    const double faster = 1.5 * best;
    if (faster <= kMaxBPM && comb(best) > 0.3 && comb(faster) >= comb(best)) {
      best = faster;
      bestScore = comb(faster) * prior(faster);
    }
    // Finer, around a half-BPM step.
    auto refine = [&](double around) {
      double f = around, fs = comb(around) * prior(around);
      for (double bpm = around - 0.75; bpm <= around + 0.75; bpm += 0.02) {
        const double s = comb(bpm) * prior(bpm);
        if (s > fs) {
          fs = s;
          f = bpm;
        }
      }
      return f;
    };
    double fine = refine(best);
    // The metrical level, from the drums' roles, which the onsets' repetition alone cannot tell.
    // Hats, shakers and rides divide the beat in two or three, and the backbeat comes every
    // second beat: a pulse that the high band marks but never halves nor thirds is not the beat.
    // With the snare only every fourth pulse it is the eighths of a beat half as fast; else the
    // beat is the likeliest other pulse that the high band does divide, if one comes near.
    auto marked = [&](double bpm) { return bandAcf(highs, 60 * fps / bpm); };
    auto divided = [&](double bpm) {
      const double tau = 60 * fps / bpm;
      return std::max(bandAcf(highs, tau / 2), bandAcf(highs, tau / 3));
    };
    const double tauFine = 60 * fps / fine;
    const bool undivided =
        marked(fine) > 0.15 && divided(fine) < 0.03 && bandAcf(highs, 2 * tauFine / 3) < 0.03;
    const bool half = undivided && bandAcf(mids, 4 * tauFine) > bandAcf(mids, 2 * tauFine) + 0.05;
    if (undivided && !half) {
      double other = 0, otherScore = 0.5 * comb(fine) * prior(fine);
      for (double bpm = kMinBPM + 0.5; bpm < kMaxBPM; bpm += 0.5) {
        const double s = comb(bpm) * prior(bpm);
        if (s > otherScore && s >= comb(bpm - 0.5) * prior(bpm - 0.5) &&
            s >= comb(bpm + 0.5) * prior(bpm + 0.5) && std::abs(bpm / fine - 1) > 0.04 &&
            marked(bpm) > 0.15 && divided(bpm) >= 0.1) {
          otherScore = s;
          other = bpm;
        }
      }
      if (other > 0) fine = refine(other);
    }
    // A backbeat falls on the beat: a snare band much louder half-way between the kick-led beats
    // than on them means the beats are twice as fast. And drum parts sit on the 16th notes of
    // their beat: onsets that need a grid twice as fine, which a beat twice as fast holds, mean
    // so too. A majority of the recent estimates decides the level, so one unclear bar does not.
    const double grid = offGrid(fine);
    const bool twice = fine * 2 <= kMaxBPM &&
                       (midRatio(fine) > 2.5 || (grid > 0.3 && offGrid(2 * fine) < 0.65 * grid));
    levelVotes.push_back(twice ? 1 : half ? -1 : 0);
    if (levelVotes.size() > 8) levelVotes.pop_front();
    int up = 0, down = 0;
    for (int v : levelVotes) {
      up += v > 0;
      down += v < 0;
    }
    if (2 * up > static_cast<int>(levelVotes.size()))
      fine *= 2;
    else if (2 * down > static_cast<int>(levelVotes.size()))
      fine /= 2;
    decide(fine);
  }

  // Takes an estimate as the tempo when it agrees with the current one or keeps coming back.
  void decide(double e) {
    if (locked) return;
    if (natural > 0 && conf < 0.25 && phased) return;  // a break: nothing to learn from
    if (natural > 0 && std::abs(e / natural - 1) < 0.025) {
      natural += 0.35 * (e - natural);
      agree = 0;
      return;
    }
    if (candidate > 0 && std::abs(e / candidate - 1) < 0.025) {
      ++agree;
      candidate += 0.5 * (e - candidate);
    } else {
      candidate = e;
      agree = 1;
    }
    // An octave away, the evidence must keep coming back: unless the tempo is only a few seconds
    // old, when the drums' roles are still being heard.
    const bool young = frames - foundAt < static_cast<long>(kYoungSeconds * fps);
    const int needed = natural == 0 || young ? 3 : octaveRelated(candidate, natural) ? 16 : 3;
    if (agree >= needed) {
      if (natural == 0) foundAt = frames;
      natural = candidate;
      agree = 0;
      if (!phased) period = 60 * fps / natural;
    }
  }

  // Predicts the next beat from the last and corrects it by the onsets around it.
  void track() {
    if (natural <= 0) return;
    const double target = 60 * fps / (natural * factor);
    const double now = static_cast<double>(frames - 1);
    if (!phased) {
      period = target;
      // The phase whose comb of past beats meets the most onset.
      const int count = std::max(1, static_cast<int>(3 * fps / period));
      const double bestPhase =
          combPhase(period, now - 2, 0, count - 1, [&](double f) { return phaseAt(f); });
      next = now - 2 - bestPhase + period;
      phased = true;
      return;
    }
    period += 0.25 * (target - period);
    const double look = std::max(4.0, 0.2 * period);
    while (now >= next + look) {
      double bestDelta = 0, bestScore = -1;
      const double sigma = 0.08 * period;
      for (double d = -0.2 * period; d <= 0.2 * period; d += 0.5) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += (1 - 0.2 * k) * phaseAt(next + d - k * period);
        s *= std::exp(-0.5 * d * d / (sigma * sigma));
        if (s > bestScore) {
          bestScore = s;
          bestDelta = d;
        }
      }
      // In a quiet break the prediction runs on uncorrected.
      const double lvl = level(now);
      const double gain = lvl > 0.5 ? 0.6 : lvl > 0.25 ? 0.3 : 0.0;
      const double beat = next + gain * bestDelta;
      // A steady lead or lag means the period is a little off.
      period += 0.05 * gain * bestDelta;
      beats.push_back(beat);
      if (beats.size() > 8) beats.pop_front();
      found.push_back(frameSeconds(beat));
      updateConfidence(now);
      next = beat + period;
      // Bass on the off-beats can pull the beat there; the high band, brighter on the beat,
      // tells the two apart.
      offRun = offBeat(beat) ? offRun + 1 : 0;
      if (offRun >= kOffRun) {
        offRun = 0;
        next = beat + period / 2;
      }
      // Loud music off the beats found: the phase is wrong; find it again.
      if (lvl > 0.5 && conf < 0.12 && ++lost >= 4) {
        lost = 0;
        phased = false;
        return;
      }
      if (conf >= 0.12) lost = 0;
    }
  }

  // The high band over the last 8 beats falls clearly more half-way between them than on them.
  bool offBeat(double beat) const {
    const double first = static_cast<double>(frames - static_cast<long>(highs.size()));
    if (beat - 8 * period < first) return false;
    double on = 0, off = 0;
    for (int k = 0; k < 8; ++k) {
      on += highNear(beat - k * period);
      off += highNear(beat - (k + 0.5) * period);
    }
    return off > kOffBeatRatio * on;
  }

  // The recent onset strength against the long-term one, 0 to 1: low in a quiet break.
  double level(double now) const {
    double recent = 0;
    const int span = static_cast<int>(2 * fps);
    for (int i = 0; i < span; ++i) recent += onsetAt(now - i);
    recent /= span;
    return std::clamp(recent / (0.4 * longLevel + 1e-9), 0.0, 1.0);
  }

  // How much more onset falls on the beats than between them, damped when the music got quiet.
  void updateConfidence(double now) {
    if (beats.size() < 3) return;
    double on = 0;
    for (double b : beats) on += peakNear(b, 1);
    on /= static_cast<double>(beats.size());
    double all = 0;
    int count = 0;
    for (double f = beats.front(); f <= now; f += 1) {
      all += onsetAt(f);
      ++count;
    }
    all /= std::max(count, 1);
    const double ratio = on / (all + 1e-9);
    const double gate = level(now);
    const double c = std::clamp((ratio - 1.5) / 2.0, 0.0, 1.0) * gate;
    conf += 0.5 * (c - conf);
  }
};

BeatTracker::BeatTracker(double rate) : s_(std::make_unique<State>(rate)) {}
BeatTracker::~BeatTracker() = default;

void BeatTracker::push(std::span<const float> samples) {
  State& s = *s_;
  for (float v : samples) {
    s.ring[s.ringAt] = v;
    s.ringAt = (s.ringAt + 1) % s.ring.size();
    if (++s.fill == s.hop) {
      s.fill = 0;
      s.analyse();
    }
  }
}

std::vector<double> BeatTracker::takeBeats() {
  std::vector<double> out;
  out.swap(s_->found);
  return out;
}

double BeatTracker::bpm() const {
  return s_->natural * s_->factor;
}

double BeatTracker::confidence() const {
  return s_->conf;
}

double BeatTracker::lastBeat() const {
  return s_->beats.empty() ? -1 : s_->frameSeconds(s_->beats.back());
}

double BeatTracker::now() const {
  return static_cast<double>(s_->frames * s_->hop + s_->fill) / s_->rate;
}

void BeatTracker::setLocked(bool locked) {
  s_->locked = locked;
}

void BeatTracker::scale(double factor) {
  State& s = *s_;
  const double f = s.factor * factor;
  if (s.natural * f < 30 || s.natural * f > 240) return;
  s.factor = f;
  if (s.phased && !s.beats.empty()) {
    s.period /= factor;
    s.next = s.beats.back() + s.period;
  }
}

}  // namespace vedad::audio
