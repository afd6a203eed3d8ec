#pragma once
// The process's heap.

namespace vedad::platform {

// Hands memory that was freed back to the system, so one large request does not keep the
// process big afterwards.
void releaseFreeMemory();

}  // namespace vedad::platform
