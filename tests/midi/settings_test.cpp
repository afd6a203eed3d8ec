// midi.json, the profiles and the lasting port names.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/midi_store.hpp"
#include "platform/files.hpp"
#include "support/saving.hpp"
#include "support/temp_dir.hpp"
#include "surface/midi/bindings.hpp"
#include "surface/midi/ports.hpp"
#include "surface/midi/profiles.hpp"

namespace vedad {
namespace {

TEST(MidiSettings, RoundTrip) {
  // The values sit at their limits: channel 15 counts from 0 and is 16 in the file, 127 is the
  // highest note and 64 the highest group.
  MidiSettings s;
  s.Off = {"Other:Other MIDI 1"};
  s.Bindings = {{"APC MINI:APC MINI MIDI 1", {MidiKind::control, 0, 48}, "master"},
                {"APC MINI:APC MINI MIDI 1", {MidiKind::note, 15, 127}, "cue-go"},
                {"Motor #2", {MidiKind::bend, 3, 0}, "group:64"}};
  auto back = readMidiSettings(midiSettingsText(s));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, s);
}

TEST(MidiSettings, RefusesBrokenFiles) {
  // Each text breaks one rule: empty, cut short, an array at the top, an unknown kind, a channel
  // outside 1 to 16, a number above 127, a group above 64, a bend on an action instead of a level,
  // an empty port name, a fractional channel, and an Off entry that is not a string. One bad
  // binding is enough to refuse the whole file.
  const char* broken[] = {
      "",
      "{\"Bindings\": [",
      "[]",
      R"({"Bindings": [{"Port": "p", "Kind": "knob", "Channel": 1, "Number": 1, "Target": "master"}]})",
      R"({"Bindings": [{"Port": "p", "Kind": "cc", "Channel": 0, "Number": 1, "Target": "master"}]})",
      R"({"Bindings": [{"Port": "p", "Kind": "cc", "Channel": 17, "Number": 1, "Target": "master"}]})",
      R"({"Bindings": [{"Port": "p", "Kind": "note", "Channel": 1, "Number": 128, "Target": "1"}]})",
      R"({"Bindings": [{"Port": "p", "Kind": "cc", "Channel": 1, "Number": 1, "Target": "group:65"}]})",
      R"({"Bindings": [{"Port": "p", "Kind": "bend", "Channel": 1, "Number": 0, "Target": "black"}]})",
      R"({"Bindings": [{"Port": "", "Kind": "cc", "Channel": 1, "Number": 1, "Target": "master"}]})",
      R"({"Bindings": [{"Port": "p", "Kind": "cc", "Channel": 1.5, "Number": 1, "Target": "master"}]})",
      R"({"Off": [7]})",
  };
  for (const char* text : broken) EXPECT_FALSE(readMidiSettings(text)) << text;
}

// A broken midi.json starts without bindings, says so, and is kept for the operator.
TEST(MidiSettings, BrokenFileStartsWithoutBindings) {
  test::TempDir dir;
  const std::string show = (std::filesystem::path(dir.path()) / "show.json").string();
  const std::string midi = (std::filesystem::path(dir.path()) / "midi.json").string();
  // This is valid JSON with a number where the port's name belongs, so it is the check of the
  // contents that refuses it, not the parser.
  ASSERT_TRUE(platform::writeFileAtomic(midi, "{\"Bindings\": [{\"Port\": 3}]}"));
  Live live(show);
  loadMidi(live);
  EXPECT_TRUE(live.Midi.Bindings.empty());
  EXPECT_TRUE(live.Midi.Error.starts_with(kMidiLoadMessage)) << live.Midi.Error;
  // The copy must hold the original bytes, so that bindings can still be recovered by hand after a
  // new midi.json is saved.
  auto kept = platform::readFile(midi + ".broken");
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ(**kept, "{\"Bindings\": [{\"Port\": 3}]}");

  // What is saved reads back in the next start.
  live.Midi.adopt({{}, {{"p", {MidiKind::control, 0, 7}, "fade"}}});
  // saveMidi only queues the text, so the queue has to be written out before the second Live loads
  // the file.
  saveMidi(live);
  test::writeQueued(live);
  Live next(show);
  loadMidi(next);
  // An empty error shows that the saved file has taken the broken one's place.
  EXPECT_EQ(next.Midi.Error, "");
  ASSERT_EQ(next.Midi.Bindings.size(), 1u);
  EXPECT_EQ(next.Midi.Bindings[0].Binding.Target, "fade");
}

TEST(MidiProfiles, BuiltInsReadAndMatch) {
  ASSERT_GE(profileFiles().size(), 4u);
  // Checked one by one so that a failure names the profile's path.
  for (const ProfileFile& f : profileFiles()) {
    EXPECT_TRUE(readProfile(f.Data)) << f.Path;
  }
  const auto profiles =
      loadProfiles({R"({"Name": "내 것", "Match": ["My Box"], "On": {"Value": 5}})"});
  // The longest match wins: the second model's name holds the first's.
  const MidiProfile& second = profileFor(profiles, "APC mini mk2:APC mini mk2 Control 24:0");
  // The shorter name must still find its own profile and not the longer one that contains it.
  const MidiProfile& first = profileFor(profiles, "APC MINI:APC MINI MIDI 1 20:0");
  EXPECT_NE(second.Name, first.Name);
  // Colours by velocity on the given channel.
  EXPECT_EQ(lightMessage(second, {MidiKind::note, 0, 10}, Light::on),
            (std::vector<uint8_t>{0x96, 10, 21}));
  // The status byte is 0x90 plus the channel, and velocity 0 turns the light off.
  EXPECT_EQ(lightMessage(first, {MidiKind::note, 0, 10}, Light::off),
            (std::vector<uint8_t>{0x90, 10, 0}));
  // The profile asks for "My Box", so a match ignores case and may cover only part of the port's
  // name.
  EXPECT_EQ(profileFor(profiles, "my box 1").Name, "내 것");
  // Everything else: the same note or control with 127 and 0.
  const MidiProfile& generic = profileFor(profiles, "Something Else");
  // Channel 2 goes into the low half of the status byte: 0xB0 | 2 = 0xB2, then number 40 and value
  // 127.
  EXPECT_EQ(lightMessage(generic, {MidiKind::control, 2, 40}, Light::on),
            (std::vector<uint8_t>{0xB2, 40, 127}));
  EXPECT_EQ(lightMessage(generic, {MidiKind::note, 2, 40}, Light::off),
            (std::vector<uint8_t>{0x92, 40, 0}));
  // A bend has no light, and an empty message stands for nothing to send.
  EXPECT_TRUE(lightMessage(generic, {MidiKind::bend, 2, 0}, Light::on).empty());
  std::vector<std::string> skipped;
  (void)loadProfiles({"{", R"({"Name": "x", "Match": ["y"], "On": {"Value": 300}})"}, &skipped);
  // The first text is cut short and the second asks for the value 300, which does not fit MIDI's
  // seven data bits. Each is skipped and reported, and loading goes on.
  EXPECT_EQ(skipped.size(), 2u);
}

TEST(MidiPorts, LastingNamesAndPairs) {
  // Two controllers of one model under ALSA, then the same after a replug with new client
  // numbers; JACK's second client of one name; WinMM's port index.
  const auto alsa = identify({"Box:Box MIDI 1 20:0", "Box:Box MIDI 1 24:0", "Pad:Pad 28:0"});
  // The trailing client and port numbers are dropped, because ALSA may assign others at the next
  // plug-in and bindings are stored under this name.
  EXPECT_EQ(alsa[0].Id, "Box:Box MIDI 1");
  // Names that become equal are numbered in the order they are listed, and the first one stays
  // bare.
  EXPECT_EQ(alsa[1].Id, "Box:Box MIDI 1 #2");
  EXPECT_EQ(alsa[2].Id, "Pad:Pad");
  const auto replugged = identify({"Box:Box MIDI 1 32:0", "Box:Box MIDI 1 36:0"});
  // The clients went from 20 and 24 to 32 and 36, yet the order is the same, so both names hold.
  EXPECT_EQ(replugged[0].Id, alsa[0].Id);
  EXPECT_EQ(replugged[1].Id, alsa[1].Id);
  const auto jack = identify({"ctl:out", "ctl-01:out"});
  EXPECT_EQ(jack[0].Id, "ctl:out");
  // JACK's "-01" is taken off the client's name, which leaves a second "ctl:out" and so "#2".
  EXPECT_EQ(jack[1].Id, "ctl:out #2");
  const auto outs = identify({"ctl-02:in", "ctl-03:in"});
  // An input and its output are matched by the client's bare name and their place among equals,
  // not by JACK's suffix: "ctl-02:in" is the first output and belongs to "ctl:out".
  EXPECT_EQ(outs[0].Pair, jack[0].Pair);
  EXPECT_EQ(outs[1].Pair, jack[1].Pair);
  EXPECT_NE(jack[0].Pair, jack[1].Pair);
  // Only the index after the space goes; the 2 that ends the model's name stays.
  EXPECT_EQ(identify({"nanoKONTROL2 1"})[0].Id, "nanoKONTROL2");
}

}  // namespace
}  // namespace vedad
