#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of the test. Built on std::filesystem alone, so every test program may use it.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vedad::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vedad-test-") {
    const auto base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 pick(seed());
    // A name nobody holds: create_directory reports whether this call made the folder.
    for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
      auto candidate = base / (prefix + std::to_string(pick() % 1000000000));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.string();
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace vedad::test
