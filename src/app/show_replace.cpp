/*
 * Swaps the running show for a new one while keeping as much live state as the change allows. It
 * first refuses what cannot be applied, then queues a backup, compares old and new part by part to
 * reset what no longer fits, and only then assigns the new show. The playheads and the change
 * notice come after that, on the new data.
 */
#include "app/show_replace.hpp"

#include <algorithm>

#include "engine/resets.hpp"
#include "engine/stopping.hpp"
#include "show/validate.hpp"

namespace vedad {
namespace {

// Takes a by value so its level can be overwritten before comparing: looks differing only in level
// 40 and 80 count as the same.
bool sameExceptLevel(Look a, const Look& b) {
  a.Level = b.Level;
  return a == b;
}

// Compares the elements alone; anything List holds beyond its vector does not count.
template <class T>
bool sameItems(const List<T>& a, const List<T>& b) {
  return static_cast<const std::vector<T>&>(a) == static_cast<const std::vector<T>&>(b);
}

// Same number of scenes, each with the same name, icon and looks; never set and empty differ.
bool sameScenes(const Show& a, const Show& b) {
  return a.Scenes == b.Scenes;
}
bool samePresets(const Show& a, const Show& b) {
  return a.Presets == b.Presets;
}

}  // namespace

Status replaceShow(Live& live, const std::optional<Show>& config, uint64_t rev, Instant now,
                   Replacing kind) {
  if (!config) return fail("설정 없음");
  // Refuses a show built on an older revision, which would otherwise undo the edits made since.
  if (rev != live.Engine.Rev) return fail("설정이 변경되어 새로 불러왔습니다. 다시 시도하세요");
  if (auto r = validate(*config); !r) return r;
  const Show& next = *config;
  Engine& engine = live.Engine;
  // A reference into the engine, not a copy. Backups and comparisons must therefore come before
  // the assignment below; afterwards current would already be the new show.
  const Show& current = engine;
  const bool patchChanged =
      !sameItems(current.Fixtures, next.Fixtures) || !sameItems(current.Groups, next.Groups);
  if (patchChanged && !live.Output.Port.empty()) {
    return fail("출력 중에는 조명 패치를 변경할 수 없습니다");
  }

  BackupQueue& backups = live.Backups;
  const bool saving = !live.Save.Path.empty();
  // A restore and an import replace the whole show on purpose: always undoable.
  if (kind == Replacing::restore) {
    queueBackup(backups, saving, current, BackupReason::restore);
  } else if (kind == Replacing::import) {
    queueBackup(backups, saving, current, BackupReason::import);
  } else if (dropsWork(current, next) &&
             (!backups.LastGuard || now - *backups.LastGuard >= kGuardEvery)) {
    queueBackup(backups, saving, current, BackupReason::change);
    backups.LastGuard = now;
  }

  const bool scenesEqual = sameScenes(current, next);
  if (patchChanged) {
    newPatch(engine);
    live.Dock.Tab = kHomeTab;
    live.Dock.Page.fill(0);
  } else {
    // Only a group whose look changed beyond its level restarts; a level slider must not.
    for (std::size_t i = 0; i < next.Looks.size() && i < current.Looks.size(); ++i) {
      if (sameExceptLevel(next.Looks[i], current.Looks[i])) continue;
      // Groups are numbered from 1, so index 0 restarts group 1.
      restartGroup(engine, static_cast<int>(i) + 1, now);
    }
  }

  const bool presetsEqual = samePresets(current, next);
  // Levels count here, unlike in the loop above: moving a level slider restarts no group but does
  // drop the active preset.
  if (patchChanged || !presetsEqual || !sameItems(current.Looks, next.Looks)) {
    forgetPreset(engine);
  }
  const bool cuesEqual = sameItems(current.Cues, next.Cues);
  if (patchChanged || !cuesEqual) {
    rewindCues(engine);
  }
  const bool artStale =
      patchChanged || !presetsEqual || !cuesEqual || current.StandardDock != next.StandardDock ||
      current.BackgroundLogo != next.BackgroundLogo || current.Keys != next.Keys || !scenesEqual;
  if (artStale) {
    ++live.Dock.ArtID;
    live.Dock.Art.reset();
  }

  // Assigns only the Show part, so the engine's own running state survives.
  static_cast<Show&>(engine) = next;

  if (patchChanged) {
    resetPlayheads(engine, now);
  } else if (!scenesEqual || engine.Active != engine.Tracks[0].Active) {
    for (Playhead& p : engine.Tracks) p.Active = static_cast<int>(engine.Active);
  }
  live.Engine.changed();
  return {};
}

}  // namespace vedad
