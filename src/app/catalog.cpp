/*
 * Collects the dock's faces by driving a scratch copy of the show through its tabs, pages, targets
 * and beat settings and reading the panel after each step. Faces that depend on a number or a
 * status word are then added directly over their whole range. The steps share the one scratch
 * record, so each must leave it in the state the next expects, and their order fixes the order of
 * the result.
 */
#include "app/catalog.hpp"

#include <fmt/format.h>

#include <set>

#include "app/output_control.hpp"
#include "engine/commands.hpp"
#include "engine/darkness.hpp"
#include "engine/presets.hpp"
#include "engine/tempo.hpp"
#include "surface/panel.hpp"

namespace vedad {
namespace {

// Appends faces in order, each only once.
class FaceList {
 public:
  // insert reports whether the face was new, so a repeat keeps its first position.
  void add(const Face& f) {
    if (seen_.insert(f).second) faces_.push_back(f);
  }
  std::vector<Face> take() { return std::move(faces_); }

 private:
  std::set<Face> seen_;
  std::vector<Face> faces_;
};

// What "panelArtV7" and "/art" walk through: the same show on an otherwise empty record, so the
// result does not depend on where the operator happens to be.
std::unique_ptr<Live> scratchOf(const Live& live) {
  // Only the Show part of the engine is copied. The master and tempo get fixed values, so the
  // running state cannot change the faces.
  auto s = std::make_unique<Live>("");
  static_cast<Show&>(s->Engine) = static_cast<const Show&>(live.Engine);
  s->Engine.Master = 0;
  s->Engine.Tempo = Tempo::standard();
  return s;
}

// The order here is the order in the catalog.
const char* const kStatusOrder[] = {"ready",     "qlc",     "ola",    "live",
                                    "unpatched", "missing", "choose", "retry"};

}  // namespace

std::vector<Face> catalog(const Live& live) {
  FaceList list;
  auto scratch = scratchOf(live);
  Live& s = *scratch;

  for (int tab = 0; tab < kTabs; ++tab) {
    s.Dock.Tab = tab;
    for (int pg = 0; pg < pages(s, tab); ++pg) {
      s.Dock.Page[static_cast<std::size_t>(tab)] = pg;
      // The standby cue moves along with the page index on this tab; it is put back to 0 after the
      // walk.
      if (tab == kCueTab) standbyCue(s.Engine, pg);
      const Panel p = panel(s);
      for (const Face& f : p.Tiles) list.add(f);
    }
  }
  standbyCue(s.Engine, 0);

  const bool morePages = pages(s, kLevelTab) > 1;
  for (int level = 0; level <= 100; ++level) list.add(currentLevelFace(level, morePages));

  const auto& cues = live.Engine.Cues;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    // cueFace takes the index from 0, the last and standby faces the number from 1.
    const int n = static_cast<int>(i) + 1;
    list.add(cueFace(s, static_cast<int>(i), true));
    list.add(lastCueFace(n));
    list.add(standbyCueFace(n));
    list.add(cueFade(cues[i].Fade));
  }

  list.add(standbyCueFace(0));
  list.add(endOfListFace());
  list.add(blankFace(13));
  for (const char* word : kStatusOrder) list.add(outputStatusFace(word));
  list.add(blackoutKey(true, 0));
  list.add(refreshFace());
  for (const Face& f : stripFaces) list.add(f);

  const int groups = static_cast<int>(live.Engine.Groups.size());
  // Target 0 is walked as well as each group, so three groups give four rounds.
  for (int m = 0; m <= groups; ++m) {
    (void)pickTarget(s.Engine, s.Dock, m);
    Panel p = panel(s);
    list.add(p.Tiles[0]);
    list.add(p.Tiles[4]);
    list.add(p.Tiles[kBlackoutTile]);
    list.add(blackoutKey(true, groupFace(s, m).Number));
    if (m >= 1) {
      // The panel has to be read again after the blackout, and the release undoes it before the
      // next target is picked.
      blackout(s.Engine);
      list.add(groupFace(s, m));
      p = panel(s);
      list.add(p.Tiles[4]);
      release(s.Engine, 0);
    }
  }

  (void)chooseTarget(s.Engine, 0);
  s.Dock.Tab = 2;
  s.Dock.Page[2] = 0;
  for (int beats : {1, 2, 4, 8}) {
    setRigBeats(s.Engine, beats);
    const Panel p = panel(s);
    // Starts at tile 5, so the first five tiles are not collected again for each beat setting.
    for (int t = 5; t < kPanelTiles; ++t) list.add(p.Tiles[static_cast<std::size_t>(t)]);
  }

  // Adds up to 240 faces without the flag and 211 with it, as the second range starts at 30.
  for (int bpm = 1; bpm <= 240; ++bpm) list.add(tapFace(bpm, 0));
  for (int bpm = 30; bpm <= 240; ++bpm) list.add(tapFace(bpm, 0, true));
  return list.take();
}

}  // namespace vedad
