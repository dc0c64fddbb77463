/*
 * Collects decoded rows into one zero-filled 16-bit buffer: Start sizes it, and Row fills it from
 * the top. Rows that never come stay transparent black, and rows beyond the height are dropped.
 */
#include "raster/decoded_image.h"

#include "raster/pixel_rows.h"

namespace corvane::raster {

void ImageCollector::Start(int width, int height, int min_x, int min_y) {
  image_ = DecodedImage{width, height, {}, min_x, min_y};
  image_.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

void ImageCollector::Row(const void* pixels, PixelLayout layout) {
  if (rows_ >= image_.height) return;
  const std::size_t n = static_cast<std::size_t>(image_.width);
  Premultiplied16(pixels, layout, n, image_.rgba.data() + static_cast<std::size_t>(rows_++) * n * 4);
}

}  // namespace corvane::raster
