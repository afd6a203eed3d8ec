#pragma once
// The process's heap.

namespace vedad::platform {

// Hands memory that was freed back to the system, so one large request does not keep the
// process big afterwards.
void releaseFreeMemory();

// Blocks of a mebibyte and more get pages of their own, returned as soon as they are freed,
// instead of growing the heap that small blocks then pin. Called once at start.
void keepLargeBlocksApart();

}  // namespace vedad::platform
