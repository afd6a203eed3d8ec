/*
 * Retargets the engine first and moves the dock's tab and pages only once the engine has accepted.
 */
#include "surface/dock_state.hpp"

#include "engine/commands.hpp"

namespace vedad {

Status pickTarget(Engine& engine, DockState& dock, int a) {
  if (auto r = chooseTarget(engine, a); !r) return r;
  dock.Tab = kGroupTab;
  if (a >= 1) dock.Page[3] = (a - 1) / 8;
  dock.Page[0] = dock.Page[1] = dock.Page[2] = 0;
  return {};
}

}  // namespace vedad
