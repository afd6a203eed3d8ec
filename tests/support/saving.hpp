#pragma once
// What the frame clock and the saver do with a taken show, waited for.
#include <optional>
#include <string>

#include "app/app.hpp"

namespace vedad::test {

inline void writeTaken(App& app, Live& live, std::optional<std::string> text) {
  if (!text) return;
  app.Saver.offer(std::move(*text));
  savedAs(live, *app.Saver.flush());
}

// A save point now.
inline void saveNow(App& app, Live& live) {
  writeTaken(app, live, takeSave(live));
}

}  // namespace vedad::test
