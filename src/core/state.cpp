#include "core/state.hpp"

#include "core/json.hpp"

namespace vedad {

std::string encodeState(Live& live, bool withShow, Instant now) {
  (void)now;
  const Show& show = live.Engine;
  boost::json::object o;
  o["Version"] = live.version;
  o["UpdateStatus"] = live.updateStatus;
  o["NeedsUpdateURL"] = live.needsUpdateURL;
  o["Config"] = withShow ? toJSON(show) : boost::json::value(nullptr);
  o["Rev"] = live.Rev;
  o["Black"] = live.Engine.Black;
  o["Legacy"] = !show.StandardDock;
  o["Port"] = live.Port;
  o["Mode"] = live.Mode;
  o["Fault"] = live.Fault;
  o["SaveError"] = live.SaveError;
  return json::encode(o);
}

}  // namespace vedad
