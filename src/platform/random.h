// The operating system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/result.h"

namespace corvane::platform {

// Fills buf with size bytes from the OS's cryptographic random source.
Status SecureRandom(std::uint8_t* buf, std::size_t size);

}  // namespace corvane::platform
