// What bound controls do to the engine, and the lights they show.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/rig.hpp"
#include "engine/tempo.hpp"
#include "surface/midi/control.hpp"

namespace vedad {
namespace {

using test::T0;

MidiEvent cc(int number, int value) {
  return {{MidiKind::control, 0, number}, value};
}
MidiEvent note(int number, int velocity) {
  return {{MidiKind::note, 0, number}, velocity};
}

struct Rig {
  std::unique_ptr<Live> live = test::liveWith(test::rigShow(2, 3));
  Engine& engine = live->Engine;
  MidiState& midi = live->Midi;
  bool run(const MidiEvent& e) { return midiEvent(engine, midi, "box", e, T0); }
  void bind(const std::string& target, const MidiEvent& e) {
    ASSERT_TRUE(learn(midi, target));
    ASSERT_TRUE(run(e)) << target;
  }
};

TEST(MidiControl, LearnBindsTheRightKindOfControl) {
  Rig r;
  ASSERT_TRUE(learn(r.midi, "master"));
  // A pad passes by while a level is learned; a note release while an action is.
  EXPECT_FALSE(r.run(note(1, 100)));
  EXPECT_TRUE(r.run(cc(7, 3)));
  EXPECT_EQ(r.midi.Learning, "");
  ASSERT_TRUE(learn(r.midi, "black"));
  EXPECT_FALSE(r.run(note(5, 0)));
  EXPECT_TRUE(r.run(note(5, 127)));
  ASSERT_EQ(r.midi.Bindings.size(), 2u);
  EXPECT_EQ(r.midi.Bindings[1].Binding, (MidiBinding{"box", {MidiKind::note, 0, 5}, "black"}));
  // Learning the same control again replaces its binding.
  r.bind("restore", note(5, 127));
  ASSERT_EQ(r.midi.Bindings.size(), 2u);
  EXPECT_EQ(r.midi.Bindings[1].Binding.Target, "restore");
  EXPECT_FALSE(learn(r.midi, "group:0"));
  // Nothing that midi.json could not read back is taken.
  EXPECT_FALSE(learn(r.midi, "black\n"));
  EXPECT_FALSE(switchPort(r.midi, "box\x01", false));
  EXPECT_FALSE(switchPort(r.midi, "", false));
  EXPECT_TRUE(unbind(r.midi, 0));
  EXPECT_FALSE(unbind(r.midi, 5));
  EXPECT_EQ(r.midi.Bindings.size(), 1u);
}

TEST(MidiControl, ButtonsRunTheActionOncePerPress) {
  Rig r;
  r.bind("toggle", note(1, 127));
  r.run(note(1, 0));
  ASSERT_FALSE(r.engine.Black);
  r.run(note(1, 127));
  EXPECT_TRUE(r.engine.Black);
  // A repeat while held does nothing; the release neither; the next press toggles back.
  r.run(note(1, 90));
  r.run(note(1, 0));
  EXPECT_TRUE(r.engine.Black);
  r.run(note(1, 127));
  EXPECT_FALSE(r.engine.Black);
  // A control change as a button, and a scene by number.
  r.bind("2", cc(20, 127));
  r.run(cc(20, 0));
  r.run(cc(20, 127));
  EXPECT_EQ(r.engine.Active, 2);
}

TEST(MidiControl, FadersPickUpTheLevel) {
  Rig r;
  r.engine.Master = 60;
  r.bind("master", cc(7, 0));
  EXPECT_TRUE(r.midi.Bindings[0].Waiting);
  r.run(cc(7, 50));
  EXPECT_EQ(r.engine.Master, 60);
  r.run(cc(7, 127));  // passes 60: taken over
  EXPECT_EQ(r.engine.Master, 100);
  EXPECT_FALSE(r.midi.Bindings[0].Waiting);
  r.run(cc(7, 0));
  EXPECT_EQ(r.engine.Master, 0);
  // Group 2's level, the fade time in 100 ms steps and the BPM.
  r.bind("group:2", cc(8, 0));
  r.engine.Looks[1].Level = 0;
  r.run(cc(8, 0));
  r.run(cc(8, 64));
  EXPECT_EQ(r.engine.Looks[1].Level, 50);
  r.bind("fade", cc(9, 0));
  r.run(cc(9, 127));
  EXPECT_EQ(r.engine.Fade, 10000);
  r.run(cc(9, 13));
  EXPECT_EQ(r.engine.Fade, 1000);
  r.bind("bpm", cc(10, 0));
  r.engine.Tempo.BPM = 30;
  r.run(cc(10, 0));
  r.run(cc(10, 127));
  EXPECT_EQ(r.engine.Tempo.BPM, 240);
  // With a live effect the knob sets the effect's speed and keeps following it step by step.
  for (Look& l : r.engine.Looks) l.FX = "chase";
  r.engine.Tracks[0].Active = 0;
  ASSERT_EQ(liveFX(r.engine), "chase");
  for (Look& l : r.engine.Looks) l.Speed = 240;
  for (int v : {120, 100, 80}) {
    r.run(cc(10, v));
    EXPECT_EQ(r.engine.Looks[0].Speed, 30 + std::lround(v * 210.0 / 127)) << v;
    EXPECT_FALSE(r.midi.Bindings.back().Waiting) << v;
  }
}

TEST(MidiControl, LightsFollowTheShow) {
  Rig r;
  r.midi.Ports = {{"box", "box", "box:in", "일반", "", true, true}};
  r.bind("2", note(2, 127));
  r.bind("black", note(3, 127));
  r.bind("cue-go", note(4, 127));
  r.bind("master", cc(7, 0));
  auto lit = [&] {
    std::vector<int> out;
    for (const MidiLight& l : lights(r.engine, r.midi, T0)) out.push_back(l.Message[2]);
    return out;
  };
  r.engine.Black = false;
  r.engine.Active = 2;
  // Black's press above blacked the rig out; scene 2 shows, no cue waits, levels have no light.
  EXPECT_EQ(lit(), (std::vector<int>{127, 0, 0}));
  r.engine.Black = true;
  EXPECT_EQ(lit(), (std::vector<int>{0, 127, 0}));
  r.engine.Cues.markPresent();
  r.engine.Cues.push_back({"큐", 1, 0});
  EXPECT_EQ(lit(), (std::vector<int>{0, 127, 127}));
  // A port without an output gets no lights.
  r.midi.Ports[0].Output.clear();
  EXPECT_TRUE(lit().empty());
}

}  // namespace
}  // namespace vedad
