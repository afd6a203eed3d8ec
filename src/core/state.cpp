/*
 * Builds the JSON state reply from the live state at one instant. The frame is computed once, so
 * the lamp colours and the DMX values in a reply agree. Members are written in the order they are
 * assigned here.
 */
#include "core/state.hpp"

#include "core/json.hpp"
#include "engine/lamps.hpp"
#include "surface/input.hpp"

namespace vedad {
namespace {

boost::json::value toJSON(const Lamp& l) {
  return boost::json::object{{"R", l.R}, {"G", l.G}, {"B", l.B}, {"W", l.W}, {"Dim", l.Dim}};
}

}  // namespace

std::string encodeState(Live& live, bool withShow, Instant now) {
  const Show& show = live.Engine;
  Lit lit = frame(live.Engine, now);
  boost::json::array lamps;
  lamps.reserve(lit.lamps.size());
  for (const Lamp& l : lit.lamps) lamps.push_back(toJSON(l));
  boost::json::array dmx;
  dmx.reserve(kFrameSize - 1);
  // Slot 0 is left out, so frame[1] lands at index 0 of the array.
  for (std::size_t k = 1; k < kFrameSize; ++k) dmx.push_back(static_cast<int64_t>(lit.frame[k]));

  boost::json::object o;
  o["Version"] = live.version;
  o["UpdateStatus"] = live.updateStatus;
  o["NeedsUpdateURL"] = live.needsUpdateURL;
  // Without the show the key stays, holding null.
  o["Config"] = withShow ? toJSON(show) : boost::json::value(nullptr);
  o["Rev"] = live.Rev;
  o["Black"] = live.Engine.Black;
  o["Legacy"] = !show.StandardDock;
  o["Port"] = live.Port;
  o["Mode"] = live.Mode;
  o["Fault"] = live.Fault;
  o["SaveError"] = live.SaveError;
  o["Input"] = toJSON(live.Input);
  o["Lamps"] = std::move(lamps);
  o["DMX"] = std::move(dmx);
  return json::encode(o);
}

}  // namespace vedad
