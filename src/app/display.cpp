/*
 * Keeps a record of what the dock was last sent and, on a steady beat, sends the difference from
 * the panel that the live state gives now. A pass takes the panel and its pictures under the App
 * lock, wakes the dock and writes tiles and strip under the dock lock, then takes the App lock
 * again to record the outcome. The App lock is released before the dock lock is taken, since
 * stillCurrent takes them in the opposite nesting and mixing both could deadlock. A failed wake or
 * tile clears the record, so the next pass starts from nothing.
 */
#include "app/display.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/commands.hpp"
#include "surface/dock_protocol.hpp"

namespace vedad {
namespace {

const KeyPictures* picturesOf(const Artwork& art, const Face& face) {
  auto it = art.find(face);
  return it == art.end() ? nullptr : &it->second;
}

// A tile with no recorded face never counts as unchanged, so resetting drawn to an empty DrawnKeys
// is enough to have it sent again.
bool unchanged(const DrawnKeys& drawn, const Panel& p, std::size_t i) {
  return drawn.Faces[i].has_value() && *drawn.Faces[i] == p.Tiles[i] && drawn.Lit[i] == p.Lit[i];
}

// Nothing to send: every tile as drawn, for the generation drawn, and the strip done.
bool settled(const DrawnKeys& drawn, const Panel& p, bool woken, bool standard, uint64_t stripArt) {
  // A standard dock gets no strip, so a stripArt that lags behind p.Art must not keep its passes
  // busy.
  if (!woken || drawn.Art != p.Art || (!standard && stripArt != p.Art)) return false;
  for (std::size_t i = 0; i < kPanelTiles; ++i) {
    if (!unchanged(drawn, p, i)) return false;
  }
  return true;
}

// The pictures this pass may need, copied under the lock: stored Artwork is never changed, but
// the record may replace it while the dock is written.
Artwork picturesFor(const Artwork& art, const Panel& p) {
  Artwork used;
  for (const Face& f : p.Tiles) {
    // A face on several tiles is copied once, as emplace keeps the first; a face without pictures
    // is left out, and renderKeys decides whether that is an error.
    if (const KeyPictures* k = picturesOf(art, f)) used.emplace(f, *k);
  }
  for (const Face& f : stripFaces) {
    if (const KeyPictures* k = picturesOf(art, f)) used.emplace(f, *k);
  }
  return used;
}

}  // namespace

Result<bool> renderKeys(DrawnKeys& drawn, const Artwork& art, bool singleReport, const Send& send,
                        const Pause& pause, const std::function<bool()>& stillCurrent,
                        const Panel& p) {
  if (drawn.Art != p.Art) {
    // The new generation may give the same face other pictures, so nothing drawn for the old one
    // counts any more.
    drawn = DrawnKeys{};
    drawn.Art = p.Art;
  }
  for (std::size_t i = 0; i < kPanelTiles; ++i) {
    if (unchanged(drawn, p, i)) continue;
    // Asked before each write, not once per pass: tiles already sent stay recorded, so after a
    // stop here the next pass goes on with what still differs.
    if (!stillCurrent()) return false;
    const Face& face = p.Tiles[i];
    const int index = static_cast<int>(i);
    const KeyPictures* pictures = picturesOf(art, face);
    // A blank face without an unlit picture is a key to clear, not an error.
    if (face.Icon == "blank" && (pictures == nullptr || (*pictures)[0].empty())) {
      if (auto r = clearKey(index, singleReport, send, pause); !r)
        return std::unexpected(r.error());
      drawn.Faces[i] = face;
      drawn.Lit[i] = false;
      continue;
    }
    // Picture 0 is the unlit one and 1 the lit one, so a lit tile fails here when its lit picture
    // is empty, even if the unlit one exists.
    if (pictures == nullptr || (*pictures)[p.Lit[i] ? 1 : 0].empty()) {
      return fail("키 이미지가 없습니다");
    }
    if (auto r = writeKey(index, (*pictures)[p.Lit[i] ? 1 : 0], singleReport, send, pause); !r) {
      return std::unexpected(r.error());
    }
    // Recorded after the write succeeded; noted earlier, a failed tile would look unchanged though
    // the dock never got it.
    drawn.Faces[i] = face;
    drawn.Lit[i] = p.Lit[i];
  }
  return true;
}

Status renderStrip(const Artwork& art, const Send& send, const Pause& pause) {
  for (int s = 0; s < 3; ++s) {
    const KeyPictures* pictures = picturesOf(art, stripFaces[static_cast<std::size_t>(s)]);
    if (pictures == nullptr || (*pictures)[0].empty()) return fail("로고 이미지가 없습니다");
    // The strip's key numbers are the same in both numberings.
    if (auto r = writeKey(kStripFirst + s, (*pictures)[0], true, send, pause); !r) return r;
  }
  return {};
}

bool stillCurrent(App& app, const Panel& p) {
  auto live = app.lock();
  if (!live->Dock.Input.Dock || live->Dock.ArtID != p.Art || live->Engine.Target != p.Target)
    return false;
  if (blackoutDark(*live, live->Dock.Tab) != p.Lit[kBlackoutTile]) return false;
  if (live->Dock.Tab != p.Tab || panelPage(*live) != p.Page) return false;
  if (live->Dock.Tab == kCueTab) {
    if (live->Engine.LastCue != p.LastCue || nextCue(live->Engine) != p.NextCue) return false;
  }
  return true;
}

std::chrono::milliseconds Display::pass() {
  Panel p;
  Artwork art;
  bool standard = false;
  {
    auto live = app_.lock();
    if (!live->Dock.Input.Dock || !live->Dock.Art) {
      // Without a dock or artwork the record means nothing, so a dock that comes back is woken and
      // drawn in full, strip included.
      drawn_ = DrawnKeys{};
      woken_ = false;
      stripArt_ = 0;
      return {};
    }
    p = panel(*live);
    standard = live->Engine.StandardDock;
    if (settled(drawn_, p, woken_, standard, stripArt_)) return {};
    art = picturesFor(*live->Dock.Art, p);
  }

  int failures = 0;
  // Counts failures in a local because it runs without the App lock; the sum is added to
  // ImageWriteErrors once that lock is held again.
  const Send send = [this, &failures](const Report& r) {
    Status s = app_.Hid.sendDock(r);
    if (!s) ++failures;
    return s;
  };
  std::optional<Error> failed;
  std::optional<Error> stripFailed;
  bool complete = false;
  {
    auto dock = app_.lockDock();
    if (!woken_) {
      if (auto r = wakeDock(app_.Hid); !r) failed = r.error();
    }
    if (!failed) {
      auto r = renderKeys(
          drawn_, art, !standard, send, app_.Hid.pause(), [&] { return stillCurrent(app_, p); }, p);
      if (!r) {
        failed = r.error();
      } else {
        complete = *r;
      }
    }
    // The strip waits until the tiles are complete. If it fails, stripArt_ keeps its old value, so
    // settled stays false and a later pass tries the strip again without resending the tiles.
    if (complete && !standard && stripArt_ != p.Art) {
      if (auto r = renderStrip(art, send, app_.Hid.pause()); r) {
        stripArt_ = p.Art;
      } else {
        stripFailed = r.error();
      }
    }
  }

  auto live = app_.lock();
  live->Dock.Input.ImageWriteErrors += failures;
  if (failed) {
    live->Dock.Input.Error = "MiraBox · " + failed->text();
    // Clearing Awake also makes the keep-alive rounds skip the dock until a later pass succeeds.
    live->Dock.Awake = false;
    drawn_ = DrawnKeys{};
    woken_ = false;
    return kRecoveryPause;
  }
  live->Dock.Awake = true;
  woken_ = true;
  // A pass cut short by a stale panel still leaves the dock awake, but neither counts as a draw
  // nor clears an earlier error.
  if (complete) {
    ++live->Dock.Input.Draws;
    live->Dock.Input.Error.clear();
    if (stripFailed) live->Dock.Input.Error = "MiraBox 로고 · " + stripFailed->text();
  }
  return stripFailed ? kRecoveryPause : std::chrono::milliseconds{};
}

void display(App& app, std::stop_token stop) {
  Display loop(app);
  std::mutex m;
  std::condition_variable_any cv;
  // Sleeps until the deadline or a stop request; false when stopped.
  auto sleepUntil = [&](Clock::time_point deadline) {
    std::unique_lock lock(m);
    // The predicate is never true, so a spurious wake-up goes back to waiting; the wait ends at
    // the deadline or on a stop request.
    cv.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
  };
  auto next = Clock::now() + kDisplayPeriod;
  while (!stop.stop_requested()) {
    if (!sleepUntil(next)) return;
    const auto pause = loop.pass();
    if (pause.count() > 0 && !sleepUntil(Clock::now() + pause)) return;
    // With a tick due at 0 ms and a pass ending at 100 ms, next goes to 45 and then 90: that tick
    // runs at once, and the following one is due at 135.
    next += kDisplayPeriod;
    // Late: one tick is still due now; the rest fall on the usual beat.
    const auto now = Clock::now();
    while (next + kDisplayPeriod <= now) next += kDisplayPeriod;
  }
}

}  // namespace vedad
