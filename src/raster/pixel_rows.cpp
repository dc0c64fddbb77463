/*
 * Widens decoded rows to premultiplied 16-bit pixels, and tests raw rows for opaque white without
 * converting them.
 */
#include "raster/pixel_rows.h"

#include <cstring>

namespace corvane::raster {

void Premultiplied16(const void* pixels, PixelLayout layout, std::size_t n, std::uint16_t* out) {
  const auto* bytes = static_cast<const std::uint8_t*>(pixels);
  for (std::size_t i = 0; i < n; ++i, out += 4) {
    std::uint32_t c[4] = {};
    switch (layout) {
      case PixelLayout::kRgb8:
        // 257 maps 0..255 onto the full range: 255 × 257 is 65535.
        for (int k = 0; k < 3; ++k) c[k] = bytes[3 * i + k] * 257u;
        c[3] = 0xFFFF;
        break;
      case PixelLayout::kRgba8:
        for (int k = 0; k < 4; ++k) c[k] = bytes[4 * i + k] * 257u;
        break;
      case PixelLayout::kRgba16:
        for (int k = 0; k < 4; ++k) {
          std::uint16_t v;
          // Copied bytewise because the row pointer need not be aligned for 16-bit reads.
          std::memcpy(&v, bytes + 8 * i + 2 * k, 2);
          c[k] = v;
        }
        break;
    }
    if (c[3] != 0xFFFF) {
      // Colour 51400 with alpha 32896 gives 25800. The largest product, 65535 × 65535, still fits
      // in 32 unsigned bits.
      for (int k = 0; k < 3; ++k) c[k] = c[k] * c[3] / 0xFFFF;
    }
    for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint16_t>(c[k]);
  }
}

bool AllOpaqueWhite(const void* pixels, PixelLayout layout, std::size_t n) {
  // Opaque white is every byte 0xFF in each layout; 16 bytes are checked at a
  // time so the loop vectorises.
  const auto* p = static_cast<const std::uint8_t*>(pixels);
  const std::size_t size = n * BytesPerPixel(layout);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    std::uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    // The AND has all bits set only if both halves do.
    if ((a & b) != ~std::uint64_t{0}) return false;
  }
  // The tail under 16 bytes: 7 RGB pixels are 21 bytes, leaving 5 here. With n of 0 the answer is
  // true.
  for (; i < size; ++i) {
    if (p[i] != 0xFF) return false;
  }
  return true;
}

}  // namespace corvane::raster
