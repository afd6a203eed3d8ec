/*
 * Checks a whole show against its limits and stops at the first fault, leaving the show unchanged.
 * The numbers of groups and scenes are bounded first, because fixtures, looks, timings and key
 * actions are then measured against them. Every look list must hold exactly one look per group, so
 * adding or removing a group means changing the live looks, each scene and each preset with it.
 * The cue checks can also run alone, as they need only the cues and the number of presets.
 */
#include "show/validate.hpp"

#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"

namespace vedad {
namespace {

// Covers Unicode white space beyond ASCII, so a name made only of ideographic spaces (U+3000)
// counts as blank too.
bool isSpace(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const char* const kFixedWords[] = {"black",  "restore", "next",     "prev",    "up",       "down",
                                   "toggle", "leftup",  "leftdown", "rightup", "rightdown"};
const char* const kCueWords[] = {"cue-go", "cue-prev", "cue-next", "cue-first"};

// Takes plain decimal without a leading zero: with 12 scenes "12" passes, while "13", "0" and "07"
// do not. The three-digit limit keeps n at 999 or below, so it cannot overflow.
bool sceneNumber(const std::string& word, std::size_t scenes) {
  if (word.empty() || word.size() > 3 || word[0] == '0') return false;
  std::size_t n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n >= 1 && n <= scenes;
}

bool allowedKey(const std::string& word, int entry, std::size_t scenes) {
  if (word.empty()) return true;
  for (const char* w : kFixedWords) {
    if (word == w) return true;
  }
  // Cue words pass only from entry 15 on, the pad buttons; a dock slot holding "cue-go" is
  // refused.
  if (entry >= kDockSlots) {
    for (const char* w : kCueWords) {
      if (word == w) return true;
    }
  }
  return sceneNumber(word, scenes);
}

// A name that is not UTF-8 text would reach the dashboard, the dock and the show file as
// garbage: the first such name, by kind and number.
Status validateNameText(const Show& s) {
  // The name argument picks the text out of an item, since groups are plain strings and the other
  // lists hold records.
  auto check = [](const auto& items, const char* kind, auto name) -> Status {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!validUtf8(name(items[i]))) {
        return fail(fmt::format("{}번 {} 이름에 읽을 수 없는 글자(UTF-8이 아닌 바이트)가 있습니다",
                                i + 1, kind));
      }
    }
    return {};
  };
  auto itself = [](const std::string& group) -> const std::string& { return group; };
  auto own = [](const auto& item) -> const std::string& { return item.Name; };
  if (auto r = check(s.Groups, "그룹", itself); !r) return r;
  if (auto r = check(s.Fixtures, "조명", own); !r) return r;
  if (auto r = check(s.Scenes, "씬", own); !r) return r;
  if (auto r = check(s.Presets, "프리셋", own); !r) return r;
  return check(s.Cues, "큐", own);
}

// Fixed values sit only on the fixture's "-" channels, once each, as bytes.
Status validateFixed(const Fixture& f) {
  if (!f.Fixed) return {};
  std::vector<bool> given(f.Layout.size());
  for (const FixedValue& v : *f.Fixed) {
    const int64_t n = v.Offset + 1;  // as the patch dialog counts a fixture's channels
    if (v.Offset < 0 || v.Offset >= static_cast<int64_t>(f.Layout.size())) {
      return fail(fmt::format("조명 ‘{}’의 고정 값 채널({})이 채널 순서 밖에 있습니다", f.Name, n));
    }
    // Must follow the range check, because p indexes both Layout and given.
    const auto p = static_cast<std::size_t>(v.Offset);
    if (f.Layout[p] != '-') {
      return fail(fmt::format("조명 ‘{}’의 {}번째 채널은 - 채널이 아니라 고정 값을 줄 수 없습니다",
                              f.Name, n));
    }
    if (v.Value < 0 || v.Value > 255) {
      return fail(fmt::format("조명 ‘{}’의 고정 값은 0–255 사이로 입력하세요", f.Name));
    }
    if (given[p]) {
      return fail(fmt::format("조명 ‘{}’의 {}번째 채널에 고정 값이 두 번 있습니다", f.Name, n));
    }
    given[p] = true;
  }
  return {};
}

Status validateLookSet(const List<Look>& looks, std::size_t groups) {
  if (looks.size() != groups) return fail("씬 이름 또는 그룹 구성을 확인하세요");
  for (const Look& l : looks) {
    bool fx =
        l.FX == "none" || l.FX == "pulse" || l.FX == "wave" || l.FX == "rainbow" || l.FX == "chase";
    // Level and White may be 0 but Speed may not, and a look without an effect must say "none", as
    // an empty FX is refused.
    if (!validColor(l.Color) || l.Level < 0 || l.Level > 100 || l.White < 0 || l.White > 100 ||
        l.Speed < 1 || l.Speed > 240 || !fx) {
      return fail("조명 값 또는 효과 범위를 확인하세요");
    }
  }
  return {};
}

}  // namespace

bool validName(const std::string& name) {
  std::size_t count = 0;
  bool blank = true;
  for (std::size_t i = 0; i < name.size();) {
    // Steps by code point, not byte: 36 Hangul syllables pass although they take 108 bytes.
    Utf8Step step = nextUtf8(name, i);
    if (!step.Valid) return false;
    if (!isSpace(step.CodePoint)) blank = false;
    i += step.Length;
    ++count;
  }
  // An empty name never enters the loop, so blank is still true. Spaces at either end count toward
  // the 36.
  return !blank && count <= 36;
}

bool validColor(const std::string& color) {
  if (color.size() != 7 || color[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    if (!isHex(color[i])) return false;
  }
  return true;
}

bool validIcon(const std::string& icon) {
  if (icon.empty() || icon.size() > 32) return false;
  for (char c : icon) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

Status validate(const Show& s) {
  const std::size_t groups = s.Groups.size();
  const std::size_t scenes = s.Scenes.size();
  // The scene list may be empty but must be present. Active may equal the number of scenes, and
  // with no scenes only 0 passes.
  if (groups < 1 || groups > kMaxGroups || s.Fixtures.empty() || s.Fixtures.size() > kMaxFixtures ||
      !s.Scenes.present() || scenes > kMaxScenes || s.Master < 0 || s.Master > 100 || s.Fade < 0 ||
      s.Fade > 10000 || s.Active < 0 || s.Active > static_cast<int64_t>(scenes)) {
    return fail("그룹, 조명, 씬 또는 마스터 범위를 확인하세요");
  }
  // Runs before the validName calls, which also refuse broken UTF-8 but would end in a less exact
  // message.
  if (auto r = validateNameText(s); !r) return r;
  for (const auto& g : s.Groups) {
    if (!validName(g)) return fail("그룹 이름을 입력하세요");
  }
  // Indexed by channel address, 1 to 512; entry 0 stays unused.
  bool taken[513] = {};
  for (const Fixture& f : s.Fixtures) {
    // The address is bounded before it is added to the layout's length, so the sum cannot
    // overflow. Four channels at 509 end at 512 and pass; at 510 they would end at 513.
    if (!validName(f.Name) || f.Address < 1 || f.Address > 512 || f.Layout.empty() ||
        f.Address + static_cast<int64_t>(f.Layout.size()) - 1 > 512 || f.Group < 0 ||
        f.Group >= static_cast<int64_t>(groups)) {
      return fail("조명 이름, 그룹 및 주소 범위(1–512)를 확인하세요");
    }
    for (std::size_t p = 0; p < f.Layout.size(); ++p) {
      char c = f.Layout[p];
      if (c != 'D' && c != 'R' && c != 'G' && c != 'B' && c != 'W' && c != 'A' && c != '-') {
        return fail("채널은 D R G B W A - 기호로만 입력하세요");
      }
      // A "-" channel claims its address like any other, so two fixtures cannot share it.
      auto channel = static_cast<std::size_t>(f.Address) + p;
      if (taken[channel]) return fail(fmt::format("A{:03d} 채널이 겹칩니다", channel));
      taken[channel] = true;
    }
    if (auto r = validateFixed(f); !r) return r;
  }
  if (s.Presets.size() > kMaxPresets) return fail("프리셋은 최대 64개까지 저장할 수 있습니다");
  for (const Preset& p : s.Presets) {
    if (!validName(p.Name) || p.Looks.size() != groups || p.Timing.size() != groups) {
      return fail("프리셋 이름과 그룹 구성을 확인하세요");
    }
    for (const Timing& t : p.Timing) {
      bool beats = t.Beats == 0 || t.Beats == 1 || t.Beats == 2 || t.Beats == 4 || t.Beats == 8;
      // An automatic BPM needs a beat count: 120 with Beats 4 passes, 120 with Beats 0 does not.
      bool bpm = t.AutoBPM == 0 || (t.AutoBPM >= 30 && t.AutoBPM <= 240 && t.Beats != 0);
      if (!beats || !bpm) return fail("프리셋의 BPM과 전환 간격을 확인하세요");
    }
  }
  for (const Scene& sc : s.Scenes) {
    if (!validName(sc.Name) || !validIcon(sc.Icon))
      return fail("씬 이름 또는 그룹 구성을 확인하세요");
    if (auto r = validateLookSet(sc.Looks, groups); !r) return r;
  }
  if (auto r = validateLookSet(s.Looks, groups); !r) return r;
  for (const Preset& p : s.Presets) {
    if (auto r = validateLookSet(p.Looks, groups); !r) return r;
  }
  if (auto r = validateCues(s); !r) return r;
  for (int i = 0; i < kKeyCount; ++i) {
    // Key words are checked against the current number of scenes, so removing a scene can make a
    // key invalid: "6" fails once five are left.
    if (!allowedKey(s.Keys[static_cast<std::size_t>(i)], i, scenes)) {
      return fail("버튼에 연결할 씬을 확인하세요");
    }
  }
  return {};
}

Status validateCues(const Show& s) {
  if (s.Cues.size() > kMaxCues) return fail("큐는 최대 64개까지 저장할 수 있습니다");
  for (std::size_t i = 0; i < s.Cues.size(); ++i) {
    const Cue& c = s.Cues[i];
    // Cues number presets from 1, so with three presets 1 to 3 pass, and with none every cue is
    // refused.
    if (!validName(c.Name) || c.Preset < 1 || c.Preset > static_cast<int64_t>(s.Presets.size()) ||
        c.Fade < 0 || c.Fade > 60000) {
      return fail(fmt::format("{}번 큐의 이름, 프리셋, 전환 시간(0–60초)을 확인하세요", i + 1));
    }
  }
  return {};
}

}  // namespace vedad
