// MIDI on Linux: the ALSA sequencer (PipeWire provides one too), else a JACK server.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/common/rtmidi.hpp"

namespace vedad::platform {
namespace {

// Only interfaces that are there are tried: the libraries print their failures on the
// standard error, and the watcher asks every second.
std::vector<RtMidi::Api> present() {
  std::vector<RtMidi::Api> apis;
  std::error_code ec;
  if (std::filesystem::exists("/dev/snd/seq", ec)) apis.push_back(RtMidi::LINUX_ALSA);
  // A JACK 2 server listens on a socket named after the server and the user.
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  const std::string socket = "/dev/shm/jack_" +
                             std::string(server && *server ? server : "default") + "_" +
                             std::to_string(::getuid()) + "_0";
  if (std::filesystem::exists(socket, ec)) apis.push_back(RtMidi::UNIX_JACK);
  return apis;
}

}  // namespace

std::shared_ptr<MidiSystem> systemMidi() {
  return rtMidiSystem(present, true);
}

}  // namespace vedad::platform
