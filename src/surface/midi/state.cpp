/*
 * Builds the JSON view of the live MIDI record by copying its ports and bindings into arrays and
 * joining them with the system, error and learn texts. It changes nothing in the record, and
 * leaves out Off, the profiles and the two counters.
 */
#include "surface/midi/state.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace vedad {

boost::json::value toJSON(const MidiState& midi) {
  boost::json::array ports;
  for (const MidiPortState& p : midi.Ports) {
    ports.push_back(boost::json::object{{"Id", p.Id},
                                        {"Name", p.Name},
                                        {"Output", p.Output},
                                        {"Profile", p.Profile},
                                        {"Error", p.Error},
                                        {"On", p.On},
                                        {"Open", p.Open}});
  }
  boost::json::array bindings;
  // The order is kept, so a position in this array is the index that unbind takes.
  for (const MidiBindingState& b : midi.Bindings) {
    // The channel is shown from 1, as in midi.json. Value stays -1 until the control first moves,
    // so a reader must not take it for a percentage.
    bindings.push_back(boost::json::object{{"Port", b.Binding.Port},
                                           {"Kind", kindWord(b.Binding.Control.Kind)},
                                           {"Channel", b.Binding.Control.Channel + 1},
                                           {"Number", b.Binding.Control.Number},
                                           {"Target", b.Binding.Target},
                                           {"Value", b.Value},
                                           {"Waiting", b.Waiting}});
  }
  return boost::json::object{{"System", midi.System},     {"Error", midi.Error},
                             {"Learning", midi.Learning}, {"Last", midi.Last},
                             {"Ports", std::move(ports)}, {"Bindings", std::move(bindings)}};
}

}  // namespace vedad
