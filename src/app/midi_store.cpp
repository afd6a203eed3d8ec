/*
 * Loads and saves the MIDI side of the live state from the folder that holds the show file.
 * Without a show path midiPath is empty, and both loading and saving do nothing. Loading reads the
 * controller profiles first and the settings after them; saving just queues a text for the file
 * writer.
 */
#include "app/midi_store.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "surface/midi/bindings.hpp"

namespace vedad {
namespace {

std::filesystem::path folderOf(const Live& live) {
  return platform::pathFromUtf8(live.Save.Path).parent_path();
}

void loadProfiles(Live& live) {
  const std::string folder = platform::utf8FromPath(folderOf(live) / "midi-profiles");
  auto files = platform::listFiles(folder);
  // A folder that cannot be listed leaves the profiles as they are and raises no error.
  if (!files) return;
  // Sorted so that the profiles are handed over in the same order whatever order the folder lists
  // them in.
  std::sort(files->begin(), files->end());
  std::vector<std::string> texts;
  for (const std::string& name : *files) {
    if (!name.ends_with(".json")) continue;
    auto text = platform::readFile(
        platform::utf8FromPath(platform::pathFromUtf8(folder) / platform::pathFromUtf8(name)));
    if (text && *text) texts.push_back(**text);
  }
  std::vector<std::string> skipped;
  live.Midi.Profiles = vedad::loadProfiles(texts, &skipped);
  // Several files may be skipped, but the message names just the first.
  if (!skipped.empty()) live.Midi.Error = "MIDI 프로필을 읽을 수 없습니다 · " + skipped.front();
}

}  // namespace

std::string midiPath(const Live& live) {
  if (live.Save.Path.empty()) return {};
  return platform::utf8FromPath(folderOf(live) / "midi.json");
}

void loadMidi(Live& live) {
  const std::string path = midiPath(live);
  if (path.empty()) return;
  loadProfiles(live);
  auto text = platform::readFile(path);
  // A read that succeeds without a text is no error: the settings stay as they are.
  if (text && !*text) return;
  // A failed read and an unreadable text end in the same message below, but only the latter has a
  // text to keep aside.
  Result<MidiSettings> settings = text ? readMidiSettings(**text) : std::unexpected(text.error());
  if (settings) {
    live.Midi.adopt(*settings);
    return;
  }
  // The operator's bindings are not overwritten by the next learn: the file is kept aside.
  if (text) (void)platform::writeFileAtomic(path + ".broken", **text);
  live.Midi.Error = Error(kMidiLoadMessage, settings.error()).text();
}

void saveMidi(Live& live) {
  const std::string path = midiPath(live);
  if (path.empty()) return;
  queueWrite(live, FileKind::midi, path, midiSettingsText(live.Midi.settings()));
}

}  // namespace vedad
