#include "platform/memory.hpp"

#include <malloc.h>

namespace vedad::platform {

void releaseFreeMemory() {
  // glibc keeps freed blocks of every thread's arena; trimming returns their whole pages.
  ::malloc_trim(0);
}

void keepLargeBlocksApart() {
  // A fixed threshold: glibc would otherwise raise it to the size of the largest block freed.
  ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

}  // namespace vedad::platform
