/*
 * Runs the audio input and the beat tracker on one task and turns detected beats into tempo for
 * the engine. The loop has two states: without a stream it reads the settings and tries to open an
 * input; with one it reads blocks, feeds the tracker and visits the shared state only briefly. The
 * commands touch nothing but Live, leaving flags and counters that the loop picks up on its next
 * visit, so no command waits on an audio device. The on/off switch and the input choice are also
 * saved to a file beside the show and read back by loadMusic.
 */
#include "app/music.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "audio/beat_tracker.hpp"
#include "base/json.hpp"
#include "engine/tempo.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "platform/sleep.hpp"

namespace vedad {
namespace {

using std::chrono::milliseconds;

std::string musicPath(const Live& live) {
  if (live.Save.Path.empty()) return {};
  return platform::utf8FromPath(platform::pathFromUtf8(live.Save.Path).parent_path() /
                                "music.json");
}

// Stores the switch and the input choice only; Locked and Scale are not written. With no save path
// it does nothing, so the settings last just for this run.
void rememberMusic(Live& live) {
  const std::string path = musicPath(live);
  if (path.empty()) return;
  boost::json::object o;
  o["On"] = live.Engine.Music.On;
  o["Device"] = live.Listen.Device;
  o["Stereo"] = live.Listen.Stereo;
  queueWrite(live, FileKind::music, path, json::encode(o));
}

Duration seconds(double s) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

}  // namespace

void listenToMusic(App& app, platform::AudioInputs& inputs, std::stop_token stop) {
  std::unique_ptr<platform::AudioStream> stream;
  std::unique_ptr<audio::BeatTracker> tracker;
  std::vector<float> block;
  // The value of Listen.Choice this stream was opened for. chooseMusicInput raises the counter, so
  // a difference later means the open stream belongs to an older choice.
  uint64_t choice = 0;
  Instant looked{};
  while (!stop.stop_requested()) {
    if (!stream) {
      bool on = false, stereo = true, scan = false;
      std::string device;
      {
        auto live = app.lock();
        on = live->Engine.Music.On;
        // No stream is open here, so music must not go on leading the tempo; this also covers a
        // stream closed at the end of the previous round.
        live->Engine.Music.Leads = false;
        live->Listen.Listening = false;
        // Takes the request and clears it in one step under the lock, so one "scan" leads to one
        // rescan.
        scan = std::exchange(live->Listen.Scan, false);
        device = live->Listen.Device;
        stereo = live->Listen.Stereo;
        choice = live->Listen.Choice;
        if (!on) live->Listen.Fault.clear();
      }
      if (!on && !scan) {
        platform::sleepAtLeast(milliseconds(250));
        continue;
      }
      // Device calls run on copies of the settings, outside the lock, so a slow driver cannot hold
      // up the rest of the program. No stream is open at this point.
      auto rescanned = inputs.rescan();
      std::vector<platform::AudioDevice> list = inputs.list();
      Result<std::unique_ptr<platform::AudioStream>> opened = fail("");
      // A failed rescan counts as a failed open and its text ends up in Fault. When music is off,
      // opened keeps its placeholder error, which nothing reads.
      if (on) opened = rescanned ? inputs.open(device, stereo) : std::unexpected(rescanned.error());
      {
        auto live = app.lock();
        live->Listen.Inputs = std::move(list);
        if (on) {
          live->Listen.Fault = opened ? "" : opened.error().text();
          live->Listen.Listening = opened.has_value();
        }
      }
      // A scan with music off ends here: the list is refreshed and no input is opened.
      if (!on) continue;
      if (!opened) {
        platform::sleepAtLeast(std::chrono::seconds(3));
        continue;
      }
      stream = std::move(*opened);
      tracker = std::make_unique<audio::BeatTracker>(stream->rate());
      // A hundredth of the rate, so a rate of 48000 gives 480 floats per read. The lower bound of
      // 1 keeps the block from being empty.
      block.assign(static_cast<std::size_t>(std::max(1.0, stream->rate() / 100)), 0.0f);
      platform::logLine("음악 입력 듣는 중: " + (device.empty() ? "기본 입력" : device));
      continue;
    }
    auto read = stream->read(block);
    const Instant now = Clock::now();
    if (!read) {
      stream.reset();
      platform::logLine(read.error().text());
      {
        // The stream is already gone, so the next round takes the opening branch and tries again
        // with the settings of that moment.
        auto live = app.lock();
        live->Listen.Fault = read.error().text();
        live->Listen.Listening = false;
        live->Engine.Music.Leads = false;
      }
      platform::sleepAtLeast(std::chrono::seconds(1));
      continue;
    }
    tracker->push(block);
    const std::vector<double> beats = tracker->takeBeats();
    // Most blocks carry no beat, and this keeps them from taking the lock. A beat goes through at
    // once; otherwise 250 ms must have passed since the last visit.
    if (beats.empty() && now - looked < milliseconds(250)) continue;
    looked = now;
    bool close = false;
    {
      auto live = app.lock();
      ListenState& l = live->Listen;
      Music& m = live->Engine.Music;
      // The list stays as it was when this input opened: rescanning would end the stream.
      l.Scan = false;
      // Only noted here; the stream is destroyed after the lock is released. The next round then
      // reads the new settings.
      close = !m.On || l.Choice != choice;
      tracker->setLocked(l.Locked);
      // Applies the presses gathered since the last visit as one factor, then sets it back to 1.
      // Two "double" presses arrive as 4; a "double" and a "half" cancel to 1 and the tracker is
      // not called.
      if (l.Scale != 1) tracker->scale(std::exchange(l.Scale, 1.0));
      // If one block completes several beats, only the latest is handed on. With the tracker at
      // 12.50 s and that beat at 12.42 s, the beat is placed 0.08 s before now.
      if (!beats.empty()) {
        // The beat fell as long before now as it lies before the end of the samples read.
        const Instant at = now - seconds(tracker->now() - beats.back());
        followMusic(
            live->Engine,
            MusicBeat{.BPM = tracker->bpm(), .Beat = at, .Confidence = tracker->confidence()}, now);
      } else {
        m.BPM = tracker->bpm();
        m.Confidence = tracker->confidence();
        // Without a beat for over two seconds the music gives up the lead, while BPM and
        // Confidence go on being shown.
        if (now - m.LastBeat > std::chrono::seconds(2)) m.Leads = false;
      }
    }
    if (close) stream.reset();
  }
}

Status musicCommand(Live& live, const std::string& word) {
  Music& m = live.Engine.Music;
  ListenState& l = live.Listen;
  if (word == "on" || word == "off") {
    m.On = word == "on";
    if (!m.On) m.Leads = false;
    rememberMusic(live);
  } else if (word == "double" || word == "half") {
    // Multiplies instead of assigning, so presses made before the task looks add up.
    l.Scale *= word == "double" ? 2.0 : 0.5;
  } else if (word == "lock" || word == "unlock") {
    l.Locked = word == "lock";
  } else if (word == "scan") {
    l.Scan = true;
  } else {
    return fail("잘못된 명령");
  }
  return {};
}

Status chooseMusicInput(Live& live, const std::string& device, const std::string& channels) {
  if (channels != "mono" && channels != "stereo") return fail("채널은 mono 또는 stereo입니다");
  live.Listen.Device = device;
  live.Listen.Stereo = channels == "stereo";
  // Raised even when the same input is chosen again, which makes the listening task close and
  // reopen it.
  ++live.Listen.Choice;
  rememberMusic(live);
  return {};
}

void loadMusic(Live& live) {
  const std::string path = musicPath(live);
  if (path.empty()) return;
  auto text = platform::readFile(path);
  if (!text || !*text) return;
  auto doc = json::parse(**text);
  if (!doc) return;
  // Fields are read into locals and copied to Live only after the whole document was accepted, so
  // a bad field cannot leave half the settings changed.
  bool on = false, stereo = true;
  std::string device;
  static constexpr std::array<std::string_view, 3> names = {"On", "Device", "Stereo"};
  auto read = json::forFields(*doc, names, [&](std::size_t i, const boost::json::value& v) {
    if (i == 1) return json::readInto(v, device);
    return json::readInto(v, i == 0 ? on : stereo);
  });
  if (!read) return;
  live.Engine.Music.On = on;
  live.Listen.Device = device;
  live.Listen.Stereo = stereo;
}

}  // namespace vedad
