#pragma once
// What the frame clock and the file writer do with a taken show and the queued settings,
// waited for.
#include <optional>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "platform/files.hpp"

namespace vedad::test {

inline void writeTaken(App& app, Live& live, std::optional<std::string> text) {
  if (!text) return;
  app.Files.offer({FileKind::show, live.Save.Path, std::move(*text)});
  for (const FileWritten& w : app.Files.flush()) fileWritten(live, w);
}

// A save point now.
inline void saveNow(App& app, Live& live) {
  writeTaken(app, live, takeSave(live));
}

// The settings files the record queued, written now on the caller's thread.
inline void writeQueued(Live& live) {
  for (FileWrite& w : std::exchange(live.Writes, {})) {
    Status written = platform::writeFileAtomic(w.Path, w.Text);
    fileWritten(live, {w.Kind, std::move(w.Path), std::move(written)});
  }
}

}  // namespace vedad::test
