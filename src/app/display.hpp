#pragma once
// The display loop: keeps the dock's keys and strip equal to the current panel, sending only the
// tiles that changed.
//
// One task. It holds the App lock only to build the panel and to record results, and the dock lock
// for the whole pass (wake, tiles, strip), taking the App lock inside it only in stillCurrent.
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

#include "app/app.hpp"
#include "base/error.hpp"
#include "surface/panel.hpp"
#include "surface/transport.hpp"

namespace vedad {

inline constexpr std::chrono::milliseconds kDisplayPeriod{45};
inline constexpr std::chrono::milliseconds kRecoveryPause{2000};

// What the dock shows as far as the loop knows: the picture generation it was drawn for and,
// per tile, the face and lit flag last sent. No face: the tile must be drawn.
struct DrawnKeys {
  uint64_t Art = 0;
  std::array<std::optional<Face>, kPanelTiles> Faces;
  std::array<bool, kPanelTiles> Lit{};
};

// Writes the tiles that differ from drawn, in index order, recording each as soon as it is on
// the dock. Returns false (not complete) when stillCurrent says the panel went stale; an error
// when a write failed or a face has no picture.
Result<bool> renderKeys(DrawnKeys& drawn, const Artwork& art, bool singleReport, const Send& send,
                        const Pause& pause, const std::function<bool()>& stillCurrent,
                        const Panel& panel);

// The three strip displays, top to bottom.
Status renderStrip(const Artwork& art, const Send& send, const Pause& pause);

// The panel p is still the one to draw: same dock, generation, target, blackout key, tab and
// page (and cue position on the cue tab). Takes the App lock itself.
bool stillCurrent(App& app, const Panel& p);

// The loop's own state and one check of it.
class Display {
 public:
  explicit Display(App& app) : app_(app) {}
  // One tick: compares the panel with what was drawn and sends what changed. Returns how long
  // to wait before the next tick beyond the period (the pause after a failure).
  std::chrono::milliseconds pass();

 private:
  App& app_;
  DrawnKeys drawn_;
  bool woken_ = false;
  uint64_t stripArt_ = 0;
};

// Every 45 ms a pass, until stop is requested. Ticks that fall due during a long pass are
// dropped but one, so a check follows a long pass at once.
void display(App& app, std::stop_token stop = {});

}  // namespace vedad
