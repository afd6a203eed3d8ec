/*
 * Builds an error's full text from its chain of causes, outermost first.
 */
#include "base/error.hpp"

namespace vedad {

std::string Error::text() const {
  std::string out = message_;
  for (const Error* e = this; e->cause() != nullptr; e = e->cause()) {
    // The higher error's separator precedes its cause.
    out += e->separator_;
    out += e->cause()->message_;
  }
  return out;
}

Error join(const Error& first, const Error& second) {
  return Error(first.text() + "\n" + second.text());
}

}  // namespace vedad
