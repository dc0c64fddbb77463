#include "platform/memory.h"

#include <malloc.h>

namespace corvane::platform {

void ReturnFreeMemory() {
#ifdef __GLIBC__
  // glibc keeps freed heap memory, and raises its threshold for mapping large
  // blocks of their own after each one freed, so later large jobs come from
  // the heap too; trimming hands the free pages back.
  ::malloc_trim(0);
#endif
}

}  // namespace corvane::platform
