// The exact bytes of the state reply for a fresh record, with and without the show.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/app.hpp"
#include "http/snapshot.hpp"

namespace vedad {
namespace {

std::string golden(const char* name) {
  std::ifstream in(std::string(VEDAD_SOURCE_DIR) + "/tests/api/golden/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SnapshotGolden, StateBytes) {
  auto app = newApp("");
  auto live = app->lock();
  live->Updater.Version = "1.2.3";
  live->Updater.Status = "<최신>";
  live->Output.Port = "COM3";
  live->Output.Fault = "\"끊김\"";
  const Instant later = Clock::now() + std::chrono::hours(1);  // every fade has ended
  EXPECT_EQ(encodeState(*live, true, later) + "\n", golden("state.json"));
  EXPECT_EQ(encodeState(*live, false, later) + "\n", golden("state_without_show.json"));
}

}  // namespace
}  // namespace vedad
