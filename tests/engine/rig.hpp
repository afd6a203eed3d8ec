#pragma once
// Small shows and a clock origin for the engine tests.
#include <chrono>
#include <string>

#include "app/app.hpp"
#include "engine/resets.hpp"

namespace vedad::test {

using namespace std::chrono_literals;

// A fixed origin far from the clock's zero, which the engine reads as "none".
inline const Instant T0 = Instant{} + std::chrono::hours(1000);

inline Look look(std::string color, int64_t level = 100, std::string fx = "none",
                 int64_t speed = 60) {
  return Look{std::move(color), level, 0, std::move(fx), speed, false};
}

// groups groups with one "RGB" fixture each (fixture i in group i, addresses 1, 4, 7...) and
// scenes scenes whose looks are all the colour of the scene's number; scene 1 is active.
inline Show rigShow(int groups, int scenes) {
  Show s;
  s.Groups.markPresent();
  s.Fixtures.markPresent();
  s.Scenes.markPresent();
  s.Looks.markPresent();
  for (int g = 0; g < groups; ++g) {
    s.Groups.push_back("그룹 " + std::to_string(g + 1));
    s.Fixtures.push_back(Fixture{"F" + std::to_string(g + 1), 1 + 3 * g, "RGB", g});
    s.Looks.push_back(look("#ffffff"));
  }
  for (int i = 0; i < scenes; ++i) {
    Scene sc{"씬 " + std::to_string(i + 1), "sun", {}};
    sc.Looks.markPresent();
    for (int g = 0; g < groups; ++g)
      sc.Looks.push_back(look("#0000" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1)));
    s.Scenes.push_back(sc);
  }
  s.Master = 100;
  s.Fade = 0;
  s.Active = scenes > 0 ? 1 : 0;
  return s;
}

// A live record holding the show, with fresh playheads at T0 and nothing ever written.
inline std::unique_ptr<Live> liveWith(const Show& show) {
  auto live = std::make_unique<Live>("");
  static_cast<Show&>(live->Engine) = show;
  resetPlayheads(live->Engine, T0);
  return live;
}

}  // namespace vedad::test
