#pragma once
// Shapes the example show for surface tests: n groups, scenes, presets or cues with names that
// say what they are (G1, S1, P1, C1).
#include <fmt/format.h>

#include <ostream>

#include "app/app.hpp"

namespace vedad {
inline void PrintTo(const Face& f, std::ostream* os) {
  *os << "{" << f.Name << ", " << f.Icon << ", " << f.A << ", " << f.B << ", " << f.Action << ", "
      << f.Number << "}";
}
}  // namespace vedad

namespace vedad::test {

class ShowBuilder {
 public:
  explicit ShowBuilder(Live& live) : show_(live.Engine) {}

  // n groups with one fixture each, at addresses 1, 9, 17, ...
  ShowBuilder& groups(int n) {
    show_.Groups.clear();
    show_.Fixtures.clear();
    for (int i = 0; i < n; ++i) {
      show_.Groups.push_back(fmt::format("G{}", i + 1));
      show_.Fixtures.push_back(Fixture{fmt::format("F{}", i + 1), 1 + 8 * i, "DRGBW---", i});
    }
    fit(show_.Looks);
    for (auto& s : show_.Scenes) fit(s.Looks);
    for (auto& p : show_.Presets) {
      fit(p.Looks);
      p.Timing.resize(static_cast<std::size_t>(n));
    }
    return *this;
  }

  ShowBuilder& scenes(int n) {
    show_.Scenes.clear();
    show_.Scenes.markPresent();
    for (int i = 0; i < n; ++i) {
      Scene s{fmt::format("S{}", i + 1), "spark", {}};
      s.Looks = List<Look>(std::vector<Look>(show_.Groups.size(), look("#ff0000")));
      s.Looks.back().Color = fmt::format("#{:06x}", i + 1);
      show_.Scenes.push_back(s);
    }
    return *this;
  }

  // Preset k: first look "#000001", last look colour k.
  ShowBuilder& presets(int n) {
    show_.Presets.clear();
    show_.Presets.markPresent();
    for (int k = 1; k <= n; ++k) {
      Preset p{fmt::format("P{}", k), {}, {}};
      p.Looks = List<Look>(std::vector<Look>(show_.Groups.size(), look("#000001")));
      p.Looks.back().Color = fmt::format("#{:06x}", k);
      p.Timing = List<Timing>(std::vector<Timing>(show_.Groups.size()));
      show_.Presets.push_back(p);
    }
    return *this;
  }

  // Cues of preset 1 with a 1.5 s fade.
  ShowBuilder& cues(int n) {
    show_.Cues.clear();
    show_.Cues.markPresent();
    for (int k = 1; k <= n; ++k) show_.Cues.push_back(Cue{fmt::format("C{}", k), 1, 1500});
    return *this;
  }

 private:
  static Look look(const char* colour) { return Look{colour, 100, 0, "none", 30, false}; }
  void fit(List<Look>& looks) {
    looks.resize(show_.Groups.size(), looks.empty() ? look("#ffffff") : looks.front());
  }
  Show& show_;
};

}  // namespace vedad::test
