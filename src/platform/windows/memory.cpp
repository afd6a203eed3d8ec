#include "platform/memory.hpp"

#include <malloc.h>

#include "platform/windows/win.hpp"

namespace vedad::platform {

void releaseFreeMemory() {
  // The C runtime's heap first, then the process heap it draws from: both keep freed pages
  // committed until asked.
  ::_heapmin();
  ::HeapCompact(::GetProcessHeap(), 0);
}

void keepLargeBlocksApart() {
  // Nothing to set: the Windows heap already gives every block of about half a mebibyte and more
  // its own virtual allocation and returns it when the block is freed.
}

}  // namespace vedad::platform
