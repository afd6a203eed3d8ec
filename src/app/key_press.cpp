/*
 * Turns device reports into actions on the live state. A report is decoded into key indexes, with
 * the dock's tiles first and the pad's buttons after them; a dock key goes through press, which
 * looks up the action on the tile, while a pad button runs the command word stored for it. The
 * whole report is handled under one hold of the application lock, and an output start it queued is
 * taken out there and begun after the release.
 */
#include "app/key_press.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "app/output_control.hpp"
#include "engine/commands.hpp"
#include "engine/presets.hpp"
#include "engine/tempo.hpp"
#include "surface/dock_state.hpp"
#include "surface/panel.hpp"

namespace vedad {
namespace {

const char* const kPadColours[4] = {"빨강", "초록", "노랑", "흰색"};

// Two lower-case digits a byte, parted by spaces: the bytes 10 and 255 give "0a ff".
std::string hexBytes(std::span<const uint8_t> bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

int64_t epochMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Status press(Live& live, int index, Instant now) {
  if (index < 0 || index >= kPanelTiles) return fail("버튼 범위 오류");
  // The panel is built anew for each press, so the second key of one report acts on the tab and
  // page the first one left.
  const Panel p = panel(live);
  const std::string action = p.Tiles[static_cast<std::size_t>(index)].Action;
  auto& page = live.Dock.Page;

  if (action.empty()) return {};
  if (action == "home") {
    live.Dock.Tab = kHomeTab;
  } else if (action == "cues") {
    live.Dock.Tab = kCueTab;
  } else if (action == "tab0" || action == "tab1" || action == "tab2") {
    // The tab follows from the tile's position, not from the digit in the action: tile 1 gives tab
    // 0, tile 3 gives tab 2.
    const int tab = index - 1;
    // The shown tab's own key sends every picture again, a cure for a garbled key.
    if (tab == live.Dock.Tab && live.Dock.Art.has_value()) ++live.Dock.ArtID;
    live.Dock.Tab = tab;
  } else if (action == "levels") {
    live.Dock.Tab = kLevelTab;
    // Opens the page that holds the current target, two groups to a page: target 5 gives (5 - 1) /
    // 2 = 2, whose tiles 2 and 3 are groups 5 and 6. Target 0 is held at page 0.
    page[kLevelTab] = std::max(live.Engine.Target - 1, 0) / 2;
  } else if (action == "presets") {
    live.Dock.Tab = kPresetTab;
    page[kPresetTab] = 0;
  } else if (action == "refresh") {
    ++live.Dock.ArtID;
  } else if (action == "forward") {
    if (live.Dock.Tab >= 0 && live.Dock.Tab < kTabs) {
      // Wraps after the last page: from page 2 of 3 it goes to (2 + 1) % 3 = 0.
      page[static_cast<std::size_t>(live.Dock.Tab)] = (p.Page + 1) % p.Pages;
    }
  } else if (action == "target" && live.Dock.Tab != kLevelTab) {
    // Tile 0 is target 0 on every page; the others count on by eight a page, so tile 1 on page 1
    // is target 9.
    return pickTarget(live.Engine, live.Dock, index == 0 ? 0 : index + 8 * p.Page);
  } else if (action == "target") {
    // The level tab keeps itself: tile 1 is the rig, tiles 2 and 3 the page's two groups.
    // The tile of a group is shown only for a group of the show.
    (void)chooseTarget(live.Engine, index > 1 ? index + 2 * p.Page - 1 : 0);
    if (index > 1) {
      // Keeps the home tab on the page of the chosen group: tile 2 on level page 4 is group 9, and
      // (2 + 8 - 2) / 8 = 1 is the home page that starts with 9.
      page[kHomeTab] = (index + 2 * p.Page - 2) / 8;
    }
  } else if (action == "rescan" || action == "connect" || action == "disconnect") {
    return outputPress(live, action);
  } else if (action == "group-black") {
    return blackoutGroup(live.Engine);
  } else if (action == "group-restore") {
    return restore(live.Engine, live.Engine.Target, now);
  } else {
    return command(live.Engine, action, now);
  }
  return {};
}

void report(App& app, bool dock, std::span<const uint8_t> bytes) {
  std::optional<OutputOpening> opening;
  {
    auto live = app.lock();
    Input& in = live->Dock.Input;
    if (dock) {
      // Cut to the first 16 bytes; a shorter report is shown whole, as first must not be asked for
      // more than there is.
      in.Raw = hexBytes(bytes.first(std::min<std::size_t>(16, bytes.size())));
      ++in.Reports;
    }
    const std::vector<int> keys = decode(in, dock, bytes, !live->Engine.StandardDock);
    for (int index : keys) {
      const Instant now = Clock::now();
      if (dock) {
        in.Last = fmt::format("MiraBox · {:02d}", index + 1);
      } else {
        // Pad buttons follow the 15 tiles, four colours to a number: index 20 is button 5, shown
        // as number 5 / 4 + 1 = 2 in the second colour.
        const int button = index - kPanelTiles;
        in.Last = fmt::format("8C · {}번 {}", button / 4 + 1, kPadColours[button % 4]);
      }
      in.At = epochMillis();
      if (dock) {
        (void)press(*live, index, now);
        continue;
      }
      const std::string& word = live->Engine.Keys[static_cast<std::size_t>(index)];
      if (!word.empty()) (void)command(live->Engine, word, now);
    }
    // The exchange empties the slot while the lock is held, so one press cannot start the output
    // twice.
    opening = std::exchange(live->Output.Queued, std::nullopt);
  }
  // The output key's start opens on its own task, so the dock and the pad are read on.
  startQueued(app, std::move(opening));
}

}  // namespace vedad
