#include <malloc.h>

#include "platform/native_env.h"

namespace corvane::platform {

void NativeEnv::ReturnFreeMemory() {
#ifdef __GLIBC__
  // glibc keeps freed heap memory, and raises its threshold for mapping large
  // blocks of their own after each one freed, so later large jobs come from
  // the heap too; trimming hands the free pages back.
  ::malloc_trim(0);
#endif
}

void NativeEnv::MapLargeBlocksApart() {
#ifdef __GLIBC__
  // A threshold set by hand stays where it is: glibc's own rises with every
  // large block freed, up to 32 MiB, and each worker thread's arena then keeps
  // what a 32 MiB message left.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace corvane::platform
