// Staging the largest setup program: it streams to disk and into SHA-256 at once, so memory
// stays flat whatever its size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "update/digest.hpp"
#include "update/https_client.hpp"
#include "update/stage.hpp"

namespace vedad {
namespace {

constexpr std::size_t kPiece = 16 << 10;

// Serves the manifest and a kMaxSetup-byte program in 16 KiB pieces from one buffer.
class Feeder final : public HttpsClient {
 public:
  explicit Feeder(std::string manifest) : manifest_(std::move(manifest)), piece_(kPiece, 'z') {}
  Status get(const std::string& url, const OnHead& head, const OnBody& body) override {
    bool setup = url.ends_with(kSetupName);
    uint64_t size = setup ? kMaxSetup : manifest_.size();
    if (auto r = head(200, size); !r) return r;
    if (!setup) return body(manifest_);
    for (uint64_t sent = 0; sent < size; sent += kPiece) {
      if (auto r = body(piece_); !r) return r;
    }
    return {};
  }

 private:
  std::string manifest_;
  std::string piece_;
};

// The process's peak resident memory so far, in KiB.
long peakKiB() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

void BM_StageLargestSetup(benchmark::State& state) {
  Sha256 digest;
  std::string piece(kPiece, 'z');
  for (uint64_t n = 0; n < kMaxSetup; n += kPiece) digest.add(piece);
  Feeder client(R"({"version":"2.0.0","sha256":")" + digest.hex() + "\"}");
  std::string pattern = (std::filesystem::temp_directory_path() / "vedad-bench-XXXXXX").string();
  std::string folder = ::mkdtemp(pattern.data());
  Verify genuine = [](const SetupFile&, const std::string&, const std::string&) -> Status {
    return {};
  };

  long before = peakKiB();
  for (auto _ : state) {
    std::filesystem::remove(folder + "/latest.json");  // no reuse: every round downloads
    auto staged = stageUpdate(client, "https://updates.invalid/rel", folder, "1.0.0", genuine);
    if (!staged) state.SkipWithError(staged.error().text().c_str());
  }
  state.counters["peak_growth_KiB"] = static_cast<double>(peakKiB() - before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMaxSetup));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StageLargestSetup)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vedad
