// Rows of decoded pixels in any layout, widened to what a Picture holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/pixel_sink.h"

namespace corvane::raster {

// n pixels as a Picture holds them: four 16-bit channels, 8-bit values v made
// v × 257, colour premultiplied by alpha (C × A / 65535, rounded down).
void Premultiplied16(const void* pixels, PixelLayout layout, std::size_t n, std::uint16_t* out);

// Whether all n pixels are opaque white (every channel at its top value).
bool AllOpaqueWhite(const void* pixels, PixelLayout layout, std::size_t n);

}  // namespace corvane::raster
