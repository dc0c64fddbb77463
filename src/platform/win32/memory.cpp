#include <malloc.h>

#include "platform/native_env.h"

namespace corvane::platform {

void NativeEnv::ReturnFreeMemory() {
  // The Windows heap gives large blocks back to the system when they are
  // freed; this releases what is left free at the heap's end.
  ::_heapmin();
}

void NativeEnv::MapLargeBlocksApart() {
  // The Windows heap already maps blocks this large on their own (its
  // threshold is about 512 KiB) and unmaps them when they are freed.
}

}  // namespace corvane::platform
