#pragma once
// SHA-256 computed piece by piece, so a download is hashed while it streams to disk.
#include <memory>
#include <string>
#include <string_view>

namespace vedad {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(std::string_view piece);
  // The digest as 64 lower-case hexadecimal digits; ends the computation.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vedad
