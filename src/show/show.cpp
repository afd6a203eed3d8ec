#include "show/show.hpp"

#include <fmt/format.h>

#include "base/json.hpp"

namespace vedad {
namespace {

// Decodes one code point; broken bytes count as one code point each.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
  if (len == 1 || i + len > s.size()) {
    ++i;
    return c;
  }
  char32_t cp = c & (0x7f >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) {
      ++i;
      return 0xfffd;
    }
    cp = (cp << 6) | (b & 0x3f);
  }
  i += len;
  return cp;
}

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
  if (entry >= kDockSlots) {
    for (const char* w : kCueWords) {
      if (word == w) return true;
    }
  }
  return sceneNumber(word, scenes);
}

Status validateLookSet(const List<Look>& looks, std::size_t groups) {
  if (looks.size() != groups) return fail("씬 이름 또는 그룹 구성을 확인하세요");
  for (const Look& l : looks) {
    bool fx =
        l.FX == "none" || l.FX == "pulse" || l.FX == "wave" || l.FX == "rainbow" || l.FX == "chase";
    if (!validColor(l.Color) || l.Level < 0 || l.Level > 100 || l.White < 0 || l.White > 100 ||
        l.Speed < 1 || l.Speed > 240 || !fx) {
      return fail("조명 값 또는 효과 범위를 확인하세요");
    }
  }
  return {};
}

struct SceneDef {
  const char* name;
  const char* icon;
  const char* a;
  const char* b;
  const char* fx;
};

const SceneDef kDefaultScenes[] = {
    {"오로라", "orbit", "#a15aff", "#21dafa", "none"},
    {"선셋", "sunset", "#ff573b", "#ffb43b", "none"},
    {"오션 블루", "waves", "#237dff", "#25d6fe", "wave"},
    {"로즈", "flower-2", "#ff397f", "#fe8da9", "none"},
    {"포레스트", "trees", "#28de8a", "#a3ef54", "none"},
    {"웜 화이트", "sun", "#ffcf86", "#ffe0ad", "none"},
    {"문라이트", "moon-star", "#868dff", "#bccfff", "none"},
    {"네온 파티", "party-popper", "#ff47cf", "#635dff", "chase"},
    {"캔들", "flame", "#ff892f", "#ffc44d", "pulse"},
    {"아이스", "snowflake", "#53dfff", "#b3fffb", "none"},
    {"루비", "gem", "#ff3838", "#ff4a56", "none"},
    {"펄스", "activity", "#b25bff", "#fc4bd2", "pulse"},
    {"컬러 루프", "rainbow", "#f964bc", "#42eece", "rainbow"},
    {"교차 점등", "repeat-2", "#ffb443", "#70afff", "chase"},
    {"화이트", "lightbulb", "#ffffff", "#ffffff", "none"},
};

}  // namespace

bool validName(const std::string& name) {
  std::size_t count = 0;
  bool blank = true;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = nextCodePoint(name, i);
    if (!isSpace(c)) blank = false;
    ++count;
  }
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

Show defaults() {
  Show s;
  s.Groups = {"왼쪽 조명", "오른쪽 조명"};
  s.Fixtures = {{"PAR 01", 1, "DRGBW---", 0}, {"PAR 02", 9, "DRGBW---", 1}};
  s.Scenes.markPresent();
  for (const SceneDef& d : kDefaultScenes) {
    s.Scenes.push_back(
        Scene{d.name, d.icon,
              List<Look>{Look{d.a, 85, 0, d.fx, 30, false}, Look{d.b, 75, 0, d.fx, 30, false}}});
  }
  s.Looks = s.Scenes[0].Looks;
  for (int i = 0; i < kDockSlots; ++i) s.Keys[static_cast<std::size_t>(i)] = std::to_string(i + 1);
  const char* pad[] = {"11", "5", "6", "15"};
  for (int i = 0; i < 32; ++i) s.Keys[static_cast<std::size_t>(kDockSlots + i)] = pad[i % 4];
  s.Master = 80;
  s.Fade = 800;
  s.Active = 1;
  return s;
}

Status validate(const Show& s) {
  const std::size_t groups = s.Groups.size();
  const std::size_t scenes = s.Scenes.size();
  if (groups < 1 || groups > kMaxGroups || s.Fixtures.empty() || s.Fixtures.size() > kMaxFixtures ||
      !s.Scenes.present() || scenes > kMaxScenes || s.Master < 0 || s.Master > 100 || s.Fade < 0 ||
      s.Fade > 10000 || s.Active < 0 || s.Active > static_cast<int64_t>(scenes)) {
    return fail("그룹, 조명, 씬 또는 마스터 범위를 확인하세요");
  }
  for (const auto& g : s.Groups) {
    if (!validName(g)) return fail("그룹 이름을 입력하세요");
  }
  bool taken[513] = {};
  for (const Fixture& f : s.Fixtures) {
    if (!validName(f.Name) || f.Address < 1 || f.Address > 512 || f.Layout.empty() ||
        f.Address + static_cast<int64_t>(f.Layout.size()) - 1 > 512 || f.Group < 0 ||
        f.Group >= static_cast<int64_t>(groups)) {
      return fail("조명 이름, 그룹 및 주소 범위(1–512)를 확인하세요");
    }
    for (std::size_t p = 0; p < f.Layout.size(); ++p) {
      char c = f.Layout[p];
      if (c != 'D' && c != 'R' && c != 'G' && c != 'B' && c != 'W' && c != '-') {
        return fail("채널은 D R G B W - 기호로만 입력하세요");
      }
      auto channel = static_cast<std::size_t>(f.Address) + p;
      if (taken[channel]) return fail(fmt::format("A{:03d} 채널이 겹칩니다", channel));
      taken[channel] = true;
    }
  }
  if (s.Presets.size() > kMaxPresets) return fail("프리셋은 최대 64개까지 저장할 수 있습니다");
  for (const Preset& p : s.Presets) {
    if (!validName(p.Name) || p.Looks.size() != groups || p.Timing.size() != groups) {
      return fail("프리셋 이름과 그룹 구성을 확인하세요");
    }
    for (const Timing& t : p.Timing) {
      bool beats = t.Beats == 0 || t.Beats == 1 || t.Beats == 2 || t.Beats == 4 || t.Beats == 8;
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
    if (!validName(c.Name) || c.Preset < 1 || c.Preset > static_cast<int64_t>(s.Presets.size()) ||
        c.Fade < 0 || c.Fade > 60000) {
      return fail(fmt::format("{}번 큐의 이름, 프리셋, 전환 시간(0–60초)을 확인하세요", i + 1));
    }
  }
  return {};
}

// ---- JSON form

namespace {
using boost::json::object;
using boost::json::value;
using json::readInto;
}  // namespace

Status readInto(const value& v, Fixture& f) {
  static constexpr std::string_view names[] = {"Name", "Address", "Layout", "Group"};
  return json::forFields(v, names, [&](std::size_t i, const value& x) -> Status {
    switch (i) {
      case 0:
        return readInto(x, f.Name);
      case 1:
        return readInto(x, f.Address);
      case 2:
        return readInto(x, f.Layout);
      default:
        return readInto(x, f.Group);
    }
  });
}
Status readInto(const value& v, Look& l) {
  static constexpr std::string_view names[] = {"Color", "Level", "White", "FX", "Speed", "Muted"};
  return json::forFields(v, names, [&](std::size_t i, const value& x) -> Status {
    switch (i) {
      case 0:
        return readInto(x, l.Color);
      case 1:
        return readInto(x, l.Level);
      case 2:
        return readInto(x, l.White);
      case 3:
        return readInto(x, l.FX);
      case 4:
        return readInto(x, l.Speed);
      default:
        return readInto(x, l.Muted);
    }
  });
}
Status readInto(const value& v, Scene& s) {
  static constexpr std::string_view names[] = {"Name", "Icon", "Looks"};
  return json::forFields(v, names, [&](std::size_t i, const value& x) -> Status {
    switch (i) {
      case 0:
        return readInto(x, s.Name);
      case 1:
        return readInto(x, s.Icon);
      default:
        return readInto(x, s.Looks);
    }
  });
}
Status readInto(const value& v, Timing& t) {
  static constexpr std::string_view names[] = {"Beats", "AutoBPM"};
  return json::forFields(v, names, [&](std::size_t i, const value& x) -> Status {
    return i == 0 ? readInto(x, t.Beats) : readInto(x, t.AutoBPM);
  });
}
Status readInto(const value& v, Preset& p) {
  static constexpr std::string_view names[] = {"Name", "Looks", "Timing"};
  return json::forFields(v, names, [&](std::size_t i, const value& x) -> Status {
    switch (i) {
      case 0:
        return readInto(x, p.Name);
      case 1:
        return readInto(x, p.Looks);
      default:
        return readInto(x, p.Timing);
    }
  });
}
Status readInto(const value& v, Cue& c) {
  static constexpr std::string_view names[] = {"Name", "Preset", "Fade"};
  return json::forFields(v, names, [&](std::size_t i, const value& x) -> Status {
    switch (i) {
      case 0:
        return readInto(x, c.Name);
      case 1:
        return readInto(x, c.Preset);
      default:
        return readInto(x, c.Fade);
    }
  });
}

value toJSON(const Show& s) {
  // One writer holds the field order; the value is read back from its text.
  std::string text;
  json::Writer w(text);
  writeJSON(w, s);
  return *json::parse(text);
}

namespace {

void write(json::Writer& w, const std::string& s) {
  w.string(s);
}
void write(json::Writer& w, const Fixture& f) {
  w.beginObject();
  w.key("Name");
  w.string(f.Name);
  w.key("Address");
  w.number(f.Address);
  w.key("Layout");
  w.string(f.Layout);
  w.key("Group");
  w.number(f.Group);
  w.endObject();
}
void write(json::Writer& w, const Look& l) {
  w.beginObject();
  w.key("Color");
  w.string(l.Color);
  w.key("Level");
  w.number(l.Level);
  w.key("White");
  w.number(l.White);
  w.key("FX");
  w.string(l.FX);
  w.key("Speed");
  w.number(l.Speed);
  w.key("Muted");
  w.boolean(l.Muted);
  w.endObject();
}
void write(json::Writer& w, const Timing& t) {
  w.beginObject();
  w.key("Beats");
  w.number(t.Beats);
  w.key("AutoBPM");
  w.number(t.AutoBPM);
  w.endObject();
}
void write(json::Writer& w, const Cue& c) {
  w.beginObject();
  w.key("Name");
  w.string(c.Name);
  w.key("Preset");
  w.number(c.Preset);
  w.key("Fade");
  w.number(c.Fade);
  w.endObject();
}
void write(json::Writer& w, const Scene& s);
void write(json::Writer& w, const Preset& p);
template <class T>
void write(json::Writer& w, const List<T>& list) {
  if (!list.present()) {
    w.null();
    return;
  }
  w.beginArray();
  for (const T& item : list) write(w, item);
  w.endArray();
}
void write(json::Writer& w, const Scene& s) {
  w.beginObject();
  w.key("Name");
  w.string(s.Name);
  w.key("Icon");
  w.string(s.Icon);
  w.key("Looks");
  write(w, s.Looks);
  w.endObject();
}
void write(json::Writer& w, const Preset& p) {
  w.beginObject();
  w.key("Name");
  w.string(p.Name);
  w.key("Looks");
  write(w, p.Looks);
  w.key("Timing");
  write(w, p.Timing);
  w.endObject();
}

}  // namespace

void writeJSON(json::Writer& w, const Show& s) {
  w.beginObject();
  w.key("StandardDock");
  w.boolean(s.StandardDock);
  w.key("BackgroundLogo");
  w.boolean(s.BackgroundLogo);
  w.key("Groups");
  write(w, s.Groups);
  w.key("Fixtures");
  write(w, s.Fixtures);
  w.key("Looks");
  write(w, s.Looks);
  w.key("Scenes");
  write(w, s.Scenes);
  w.key("Presets");
  write(w, s.Presets);
  w.key("Cues");
  write(w, s.Cues);
  w.key("Keys");
  w.beginArray();
  for (const std::string& k : s.Keys) w.string(k);
  w.endArray();
  w.key("Master");
  w.number(s.Master);
  w.key("Fade");
  w.number(s.Fade);
  w.key("Active");
  w.number(s.Active);
  w.endObject();
}

Status fromJSON(const value& v, Show& s) {
  static constexpr std::string_view names[] = {
      "StandardDock", "BackgroundLogo", "Groups", "Fixtures", "Looks", "Scenes",
      "Presets",      "Cues",           "Keys",   "Master",   "Fade",  "Active"};
  return json::forFields(v, names, [&](std::size_t i, const value& x) -> Status {
    switch (i) {
      case 0:
        return readInto(x, s.StandardDock);
      case 1:
        return readInto(x, s.BackgroundLogo);
      case 2:
        return readInto(x, s.Groups);
      case 3:
        return readInto(x, s.Fixtures);
      case 4:
        return readInto(x, s.Looks);
      case 5:
        return readInto(x, s.Scenes);
      case 6:
        return readInto(x, s.Presets);
      case 7:
        return readInto(x, s.Cues);
      case 8:
        return readInto(x, s.Keys);
      case 9:
        return readInto(x, s.Master);
      case 10:
        return readInto(x, s.Fade);
      default:
        return readInto(x, s.Active);
    }
  });
}

Status fromJSON(const value& v, Look& look) {
  return readInto(v, look);
}

}  // namespace vedad
