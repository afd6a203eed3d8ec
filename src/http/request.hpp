#pragma once
// The body of a POST to /api: one operation and its arguments. Absent keys are zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "show/show.hpp"

namespace vedad {

struct Request {
  uint64_t Art = 0;                 // "panelArtV7": the key-art generation painted for
  int64_t Index = 0;                // "pad", "group", "target", "brightness", "midiUnbind"
  std::vector<std::string> Images;  // "panelArtV7": two JPEG pictures per face
  std::string Op;                   // empty: no operation, just the state
  std::string Key;                  // "trigger", "group", "brightness", "updateBase", "restore",
                                    // "midiLearn", "midiPort" ("on", "off")
  std::string Port;                 // "start", "midiPort"
  std::string Mode;                 // "start"
  int64_t Universe = 0;             // "start" in mode "ola"; 0 means universe 1
  std::optional<Show> Config;       // "config": the whole new show
  uint64_t Rev = 0;                 // "config", "restore": the revision the show was built on
};

// Decodes the first JSON value of the body; whatever follows it is not read. Keys match the
// field names without regard to case and unknown keys are ignored.
Result<Request> decodeRequest(std::string_view body);

// The JSON form, with every field present (as the key command sends it).
std::string encodeRequest(const Request& request);

}  // namespace vedad
