/*
 * Checks that gtest, gmock matchers and a joined thread's captured write work together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(Smoke, GoogleTestAndThreadsRunUnderWine) {
  std::string seen;
  std::jthread([&] { seen = "from a thread"; }).join();
  EXPECT_THAT(seen, testing::HasSubstr("thread"));
}
