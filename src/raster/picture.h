// Decoded pictures as rectangles of pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "raster/decoded_image.h"

namespace corvane::raster {

// A rectangle of pixels from (MinX, MinY) to (MaxX, MaxY), exclusive. Each pixel
// is four 16-bit channels R, G, B, A (0..65535), colour premultiplied by alpha.
// Copies and sub-rectangle views share the same pixels, which never change.
class Picture {
 public:
  // A picture without pixels.
  Picture() = default;
  // The decoded image, with its corner where the decoder placed it.
  explicit Picture(DecodedImage image);
  // width × height pixels, row by row (rgba holds 4 values per pixel), with the
  // corner at (min_x, min_y). REQUIRES: rgba.size() == width * height * 4.
  Picture(int min_x, int min_y, int width, int height, std::vector<std::uint16_t> rgba);

  int MinX() const { return min_x_; }
  int MinY() const { return min_y_; }
  int MaxX() const { return max_x_; }
  int MaxY() const { return max_y_; }
  int Width() const { return max_x_ - min_x_; }
  int Height() const { return max_y_ - min_y_; }

  // The four channels of pixel (x, y). REQUIRES: the pixel lies inside.
  const std::uint16_t* At(int x, int y) const {
    return data_ +
           (static_cast<std::size_t>(y - origin_y_) * stride_ + static_cast<std::size_t>(x - origin_x_)) * 4;
  }
  // The pixels of row y from MinX on. REQUIRES: MinY() <= y < MaxY() and Width() > 0.
  const std::uint16_t* Row(int y) const { return At(min_x_, y); }

  // The part inside the given rectangle, which is clipped to the picture's own;
  // it shares the pixels. An empty intersection gives a picture without pixels.
  Picture SubImage(int min_x, int min_y, int max_x, int max_y) const;

 private:
  std::shared_ptr<const std::vector<std::uint16_t>> pixels_;
  const std::uint16_t* data_ = nullptr;  // the buffer's first pixel
  int origin_x_ = 0, origin_y_ = 0;      // the coordinates of that pixel
  std::size_t stride_ = 0;               // pixels per buffer row
  int min_x_ = 0, min_y_ = 0, max_x_ = 0, max_y_ = 0;
};

}  // namespace corvane::raster
