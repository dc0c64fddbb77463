/*
 * Builds pictures over a shared pixel buffer and cuts views from it without copying pixels.
 */
#include "raster/picture.h"

#include <algorithm>

namespace corvane::raster {

Picture::Picture(DecodedImage image)
    : Picture(image.min_x, image.min_y, image.width, image.height, std::move(image.rgba)) {}

Picture::Picture(int min_x, int min_y, int width, int height, std::vector<std::uint16_t> rgba) {
  // An empty size leaves the default members, so data_ stays null and Width() and Height() are 0.
  if (width <= 0 || height <= 0) return;
  pixels_ = std::make_shared<const std::vector<std::uint16_t>>(std::move(rgba));
  data_ = pixels_->data();
  origin_x_ = min_x_ = min_x;
  origin_y_ = min_y_ = min_y;
  max_x_ = min_x + width;
  max_y_ = min_y + height;
  stride_ = static_cast<std::size_t>(width);
}

Picture Picture::SubImage(int min_x, int min_y, int max_x, int max_y) const {
  // The copy keeps the buffer, origin and stride, so At still takes the same coordinates in the
  // view; only the bounds shrink.
  Picture p = *this;
  p.min_x_ = std::max(min_x, min_x_);
  p.min_y_ = std::max(min_y, min_y_);
  p.max_x_ = std::min(max_x, max_x_);
  p.max_y_ = std::min(max_y, max_y_);
  if (p.min_x_ >= p.max_x_ || p.min_y_ >= p.max_y_) return Picture();
  return p;
}

}  // namespace corvane::raster
