/*
 * Checks that an Error appends its cause's text after a middle dot and keeps the cause reachable,
 * while join puts two errors on separate lines.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace vedad {
namespace {

TEST(Error, CauseIsJoinedAndKept) {
  Error low("connection refused");
  Error high("QLC+ 연결 실패", low);
  EXPECT_EQ(high.text(), "QLC+ 연결 실패 · connection refused");
  ASSERT_NE(high.cause(), nullptr);
  EXPECT_EQ(high.cause()->text(), "connection refused");
  EXPECT_EQ(join(high, Error("b")).text(), "QLC+ 연결 실패 · connection refused\nb");
}

}  // namespace
}  // namespace vedad
