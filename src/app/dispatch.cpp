#include "app/dispatch.hpp"

#include <algorithm>
#include <limits>

#include "app/key_press.hpp"
#include "app/midi_store.hpp"
#include "app/music.hpp"
#include "app/output_control.hpp"
#include "app/show_replace.hpp"
#include "engine/commands.hpp"
#include "surface/dock_state.hpp"
#include "surface/midi/control.hpp"
#include "update/updates.hpp"

namespace vedad {
namespace {

// Every owner checks its own range, so an index beyond int stays out of range and gets that
// owner's message.
int narrow(int64_t index) {
  return static_cast<int>(
      std::clamp<int64_t>(index, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

Status apply(App& app, Live& live, const Request& request, Instant now) {
  const std::string& op = request.Op;
  const int index = narrow(request.Index);
  if (op == "pad") return press(live, index, now);
  if (op == "quit") {
    // A second quit while one is pending is accepted and does nothing more.
    app.Quit.post(StopReason::quit);
    return {};
  }
  if (op == "stop") {
    stopOutput(live);
    return {};
  }
  if (op == "group") {
    if (request.Index < 0 || static_cast<std::size_t>(request.Index) > live.Engine.Groups.size()) {
      return fail("조명 그룹을 확인하세요");
    }
    return applyLook(live.Engine, index, request.Key, now);
  }
  if (op == "start") {
    // The universe is checked by the start; an index beyond int stays out of its range.
    const int universe = request.Universe == 0 ? kOlaFirstUniverse : narrow(request.Universe);
    auto opening = beginStart(live, request.Port, request.Mode, universe);
    if (!opening) return std::unexpected(opening.error());
    // Opened by the caller, without the lock.
    live.Output.Queued = std::move(*opening);
    return {};
  }
  if (op == "config") {
    return replaceShow(live, request.Config, request.Rev, now,
                       request.Key == "import" ? Replacing::import : Replacing::edit);
  }
  // The handler has read the copy named by Key into Config.
  if (op == "restore") {
    return replaceShow(live, request.Config, request.Rev, now, Replacing::restore);
  }
  if (op == "target") return pickTarget(live.Engine, live.Dock, index);
  if (op == "trigger") return command(live.Engine, request.Key, now);
  if (op == "brightness") return changeLevel(live.Engine, index, request.Key);
  if (op == "music") return musicCommand(live, request.Key);
  if (op == "musicInput") return chooseMusicInput(live, request.Port, request.Mode);
  if (op == "updateBase") return configureUpdates(app, live, request.Key);
  if (op == "midiLearn") return learn(live.Midi, request.Key);
  if (op == "midiUnbind" || op == "midiPort") {
    auto r = op == "midiUnbind" ? unbind(live.Midi, index)
                                : switchPort(live.Midi, request.Port, request.Key != "off");
    if (r) saveMidi(live);
    return r;
  }
  return fail("잘못된 명령");
}

}  // namespace vedad
