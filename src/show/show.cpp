/*
 * Builds the show a first start begins with, from a fixed table of scenes and a few literal
 * values.
 */
#include "show/show.hpp"

namespace vedad {
namespace {

// One table row; A and B are the colors of the first and second group, and both looks share Fx.
struct SceneDef {
  const char* Name;
  const char* Icon;
  const char* A;
  const char* B;
  const char* Fx;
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

Show defaults() {
  Show s;
  s.Groups = {"왼쪽 조명", "오른쪽 조명"};
  // Each layout covers eight channels: the first fixture takes 1 to 8, the second 9 to 16.
  s.Fixtures = {{"PAR 01", 1, "DRGBW---", 0}, {"PAR 02", 9, "DRGBW---", 1}};
  s.Scenes.markPresent();
  for (const SceneDef& d : kDefaultScenes) {
    s.Scenes.push_back(
        Scene{d.Name, d.Icon,
              List<Look>{Look{d.A, 85, 0, d.Fx, 30, false}, Look{d.B, 75, 0, d.Fx, 30, false}}});
  }
  // The live looks equal the first scene, which Active = 1 names, counting from one.
  s.Looks = s.Scenes[0].Looks;
  for (int i = 0; i < kDockSlots; ++i) s.Keys[static_cast<std::size_t>(i)] = std::to_string(i + 1);
  // Dock slots call scenes 1 to 15; the 32 pad buttons repeat these four scenes.
  const char* pad[] = {"11", "5", "6", "15"};
  for (int i = 0; i < 32; ++i) s.Keys[static_cast<std::size_t>(kDockSlots + i)] = pad[i % 4];
  s.Master = 80;
  s.Fade = 800;
  s.Active = 1;
  return s;
}

}  // namespace vedad
