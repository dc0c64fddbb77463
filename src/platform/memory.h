// Handing freed memory back to the system.
#pragma once

namespace corvane::platform {

// Returns the heap's free memory to the system, as far as the C library can.
// Freeing a large block (a print job of many MiB) leaves it to the allocator,
// which may keep it for good; call this after letting go of one.
void ReturnFreeMemory();

// Has every large block (1 MiB or more: a message, a job, a picture) mapped
// on its own and given back to the system as soon as it is freed, rather
// than kept by the allocator for later. Call once, first thing.
void MapLargeBlocksApart();

}  // namespace corvane::platform
