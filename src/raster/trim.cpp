#include "raster/trim.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "raster/gray.h"

namespace corvane::raster {
namespace {

// Whether all n pixels are opaque white (every channel 65535), which is most
// of a screenshot; 16 pixels are checked at a time so the loop vectorises.
bool AllOpaqueWhite(const std::uint16_t* rgba, std::size_t n) {
  const std::size_t words = n;  // one 64-bit word per pixel
  std::size_t i = 0;
  for (; i + 16 <= words; i += 16) {
    std::uint64_t all = ~std::uint64_t{0};
    for (std::size_t k = 0; k < 16; ++k) {
      std::uint64_t v;
      std::memcpy(&v, rgba + 4 * (i + k), 8);
      all &= v;
    }
    if (all != ~std::uint64_t{0}) return false;
  }
  for (; i < words; ++i) {
    std::uint64_t v;
    std::memcpy(&v, rgba + 4 * i, 8);
    if (v != ~std::uint64_t{0}) return false;
  }
  return true;
}

bool RowBlank(const Picture& pic, int y) {
  const std::size_t n = static_cast<std::size_t>(pic.Width());
  if (AllOpaqueWhite(pic.Row(y), n)) return true;
  for (int x = pic.MinX(); x < pic.MaxX(); ++x) {
    if (GrayAt(pic, x, y) < kBlankGray) return false;
  }
  return true;
}

}  // namespace

Picture TrimBottom(const Picture& pic) {
  if (pic.Width() <= 0 || pic.Height() <= 0) return pic;
  int bottom = std::min(pic.MaxY(), pic.MinY() + kTrimMargin);
  // Rows the decoder saw to be opaque white are blank without a look.
  for (int y = pic.OpaqueWhiteFrom() - 1; y >= pic.MinY(); --y) {
    if (!RowBlank(pic, y)) {
      bottom = std::min(pic.MaxY(), y + kTrimMargin);
      break;
    }
  }
  return pic.SubImage(pic.MinX(), pic.MinY(), pic.MaxX(), bottom);
}

}  // namespace corvane::raster
