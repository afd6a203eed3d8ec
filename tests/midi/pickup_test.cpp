// Soft takeover as a table: the level before, the control's path, the level after each step.
#include <gtest/gtest.h>

#include "surface/midi/pickup.hpp"

namespace vedad {
namespace {

struct Step {
  int current;  // the level when the control moves (as others may have left it)
  int value;    // where the control moved
  std::optional<int> set;
};

TEST(Pickup, Table) {
  const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
      {"a move below the level waits, reaching it takes over",
       {{80, 10, {}}, {80, 40, {}}, {80, 80, 80}, {80, 82, 82}}},
      {"a move that passes the level takes over", {{50, 40, {}}, {50, 60, 60}}},
      {"one jump from 0 to 100 across the level takes over at once", {{50, 0, {}}, {50, 100, 100}}},
      {"the first value equal to the level takes over", {{30, 30, 30}, {30, 31, 31}}},
      {"a level changed elsewhere lets go until the control reaches it again",
       {{50, 50, 50}, {50, 55, 55}, {20, 56, {}}, {20, 40, {}}, {20, 19, 19}}},
      {"moving away from the level never takes over", {{50, 60, {}}, {50, 70, {}}, {50, 90, {}}}},
      {"from above, coming down", {{30, 90, {}}, {30, 31, {}}, {30, 29, 29}}},
  };
  for (const auto& [name, steps] : cases) {
    Pickup p;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(pickup(p, steps[i].current, steps[i].value), steps[i].set) << name << " step " << i;
    }
  }
}

}  // namespace
}  // namespace vedad
