#pragma once
// Lasting names of MIDI ports: the name the system lists, less the numbers it hands out anew
// at each plug-in, and the order among equal names, so two controllers of one model keep
// apart and keep their bindings after a replug.
#include <string>
#include <vector>

namespace vedad {

struct PortIdentity {
  std::string Name;  // as listed
  std::string Id;    // lasting identity, the key of bindings
  std::string Pair;  // inputs and outputs of one controller have the same pair key
};

std::vector<PortIdentity> identify(const std::vector<std::string>& names);

}  // namespace vedad
