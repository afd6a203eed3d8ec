#include "platform/memory.hpp"

#include <malloc.h>

namespace vedad::platform {

void releaseFreeMemory() {
  // glibc keeps freed blocks of every thread's arena; trimming returns their whole pages.
  ::malloc_trim(0);
}

}  // namespace vedad::platform
