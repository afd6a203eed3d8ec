/*
 * Flattens an error and its chain of causes into one text, outermost message first.
 */
#include "core/error.hpp"

namespace vedad {

std::string Error::text() const {
  std::string out = message_;
  for (const Error* c = cause(); c != nullptr; c = c->cause()) {
    out += " · ";
    out += c->message_;
  }
  return out;
}

// Both chains are flattened into the new message.
Error join(const Error& first, const Error& second) {
  return Error(first.text() + "\n" + second.text());
}

}  // namespace vedad
