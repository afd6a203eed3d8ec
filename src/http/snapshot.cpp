/*
 * Builds the state's JSON text in one pass. encodeState works out the lamps and the DMX frame for
 * the given instant, then appends key after key to one string through a json::Writer, and
 * writeMusic adds its object through the same writer. Output follows call order, so each key call
 * must be followed at once by its one value, and each begin needs its matching end.
 */
#include "http/snapshot.hpp"

#include <cmath>

#include "base/json.hpp"
#include "engine/lamps.hpp"
#include "show/show_json.hpp"
#include "surface/input.hpp"
#include "surface/panel.hpp"

namespace vedad {
namespace {

// The music tempo: the choice, what it hears and whether it leads.
void writeMusic(json::Writer& w, const Live& live) {
  const Music& m = live.Engine.Music;
  const ListenState& l = live.Listen;
  w.beginObject();
  w.key("On");
  w.boolean(m.On);
  w.key("Leads");
  w.boolean(m.Leads);
  w.key("Locked");
  w.boolean(l.Locked);
  w.key("BPM");
  // Rounded to one decimal: 127.96 becomes 1279.6, then 1280, and is sent as 128.
  w.number(std::round(m.BPM * 10) / 10);
  w.key("Confidence");
  w.number(std::round(m.Confidence * 100) / 100);
  w.key("Beats");
  w.number(m.Beats);
  w.key("Device");
  w.string(l.Device);
  w.key("Stereo");
  w.boolean(l.Stereo);
  w.key("Listening");
  w.boolean(l.Listening);
  w.key("Fault");
  w.string(l.Fault);
  w.key("Inputs");
  w.beginArray();
  for (const platform::AudioDevice& d : l.Inputs) {
    w.beginObject();
    w.key("Name");
    w.string(d.Name);
    w.key("Channels");
    w.number(static_cast<int64_t>(d.Channels));
    w.key("Default");
    w.boolean(d.Default);
    w.endObject();
  }
  w.endArray();
  w.endObject();
}

}  // namespace

std::string encodeState(Live& live, bool withShow, Instant now) {
  const Show& show = live.Engine;
  // Worked out once, so the Lamps and DMX arrays below describe the same instant.
  Lit lit = frame(live.Engine, now);
  std::string out;
  // Only a starting capacity to save regrowth; a longer text still fits.
  out.reserve(withShow ? 65536 : 16384);
  json::Writer w(out);
  w.beginObject();
  w.key("Version");
  w.string(live.Updater.Version);
  w.key("UpdateStatus");
  w.string(live.Updater.Status);
  w.key("NeedsUpdateURL");
  w.boolean(live.Updater.NeedsURL);
  w.key("Panel");
  w.value(toJSON(panel(live)));
  w.key("Config");
  if (withShow) {
    writeJSON(w, show);
  } else {
    w.null();
  }
  w.key("Rev");
  w.number(live.Engine.Rev);
  w.key("Black");
  w.boolean(live.Engine.Black);
  w.key("Legacy");
  w.boolean(!show.StandardDock);
  w.key("Port");
  w.string(live.Output.Port);
  w.key("Mode");
  w.string(live.Output.Mode);
  w.key("Fault");
  w.string(live.Output.Fault);
  w.key("Warning");
  w.string(live.Output.Warning);
  w.key("SaveError");
  w.string(live.Save.Error);
  w.key("Music");
  writeMusic(w, live);
  w.key("Input");
  w.value(toJSON(live.Dock.Input));
  w.key("Midi");
  w.value(toJSON(live.Midi));
  w.key("Lamps");
  w.beginArray();
  for (const Lamp& l : lit.Lamps) {
    w.beginObject();
    w.key("R");
    w.number(l.R);
    w.key("G");
    w.number(l.G);
    w.key("B");
    w.number(l.B);
    w.key("W");
    w.number(l.W);
    w.key("Dim");
    w.number(l.Dim);
    w.endObject();
  }
  w.endArray();
  w.key("DMX");
  w.beginArray();
  // Starts at 1, so Frame[0] is left out and Frame[k] lands at array position k - 1; kFrameSize -
  // 1 numbers are sent.
  for (std::size_t k = 1; k < kFrameSize; ++k) w.number(static_cast<int64_t>(lit.Frame[k]));
  w.endArray();
  w.endObject();
  return out;
}

}  // namespace vedad
