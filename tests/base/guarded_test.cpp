#include "base/guarded.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/timing.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;

// The frame clock's claim must not queue behind requests already waiting for the lock.
TEST(Guarded, FirstClaimGoesAheadOfEveryWaiter) {
  Guarded<std::vector<std::string>> order;
  std::vector<std::jthread> waiters;
  {
    auto held = order.lock();
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&] { order.lock()->push_back("plain"); });
    }
    std::this_thread::sleep_for(30ms);
    waiters.emplace_back([&] { order.lockFirst()->push_back("first"); });
    // A plain waiter still starting when the lock goes is held back all the same.
    ASSERT_TRUE(testing::eventually([&] { return order.firstClaimsWaiting() == 1; }));
  }
  waiters.clear();
  auto got = order.lock();
  ASSERT_EQ(got->size(), 5u);
  EXPECT_EQ(got->front(), "first");
}

}  // namespace
}  // namespace vedad
