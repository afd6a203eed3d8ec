#pragma once
// Errors are values: the text the operator sees, with the lower error that caused it.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vedad {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  // A higher error caused by a lower one; its text is "message · cause".
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}
  // The same with another separator, for formats such as "key 3 BAT: <cause>".
  Error(std::string message, std::string separator, Error cause)
      : message_(std::move(message)),
        separator_(std::move(separator)),
        cause_(std::make_shared<const Error>(std::move(cause))) {}

  // The whole text: this error's message followed by its causes, joined with " · " (or the
  // separator the error was made with).
  std::string text() const;
  // This error's own message, without its causes.
  const std::string& message() const { return message_; }
  // The lower error, or null.
  const Error* cause() const { return cause_.get(); }

  bool operator==(const Error& other) const { return text() == other.text(); }

 private:
  std::string message_;
  std::string separator_ = " · ";
  std::shared_ptr<const Error> cause_;
};

// Two errors of one step become one text, a line per error.
Error join(const Error& first, const Error& second);

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(std::string message, Error cause) {
  return std::unexpected(Error(std::move(message), std::move(cause)));
}

}  // namespace vedad
