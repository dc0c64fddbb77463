/*
 * Finds the lowest row with content by scanning upward, comparing each row with opaque white as a
 * whole and greying single pixels only when that fails.
 */
#include "raster/trim.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "raster/gray.h"
#include "raster/pixel_rows.h"

namespace corvane::raster {
namespace {

bool RowBlank(const Picture& pic, int y) {
  const std::size_t n = static_cast<std::size_t>(pic.Width());
  // Premultiplied opaque white is every byte 0xFF, as in the 16-bit layout.
  if (AllOpaqueWhite(pic.Row(y), PixelLayout::kRgba16, n)) return true;
  for (int x = pic.MinX(); x < pic.MaxX(); ++x) {
    if (GrayAt(pic, x, y) < kBlankGray) return false;
  }
  return true;
}

}  // namespace

Picture TrimBottom(const Picture& pic) {
  if (pic.Width() <= 0 || pic.Height() <= 0) return pic;
  // Stands when no row has content; a picture under 10 rows keeps its height.
  int bottom = std::min(pic.MaxY(), pic.MinY() + kTrimMargin);
  for (int y = pic.MaxY() - 1; y >= pic.MinY(); --y) {
    if (!RowBlank(pic, y)) {
      // The end is exclusive: content in row 699 gives 709.
      bottom = std::min(pic.MaxY(), y + kTrimMargin);
      break;
    }
  }
  return pic.SubImage(pic.MinX(), pic.MinY(), pic.MaxX(), bottom);
}

}  // namespace corvane::raster
