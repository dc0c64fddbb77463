// Pixels as a picture decoder hands them over, kept whole.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/pixel_sink.h"

namespace corvane::raster {

// A decoded picture: width × height pixels, row by row, four 16-bit channels
// each (R, G, B, A), colour premultiplied by alpha, with its top left corner
// at (min_x, min_y): (0, 0) but for a GIF frame placed inside its screen.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> rgba;
  int min_x = 0;
  int min_y = 0;
};

// Keeps every row a decoder gives, widened and premultiplied (Premultiplied16).
// Eight bytes a pixel: for comparing pictures and for tests, not for printing.
class ImageCollector final : public PixelSink {
 public:
  void Start(int width, int height, int min_x, int min_y) override;
  void Row(const void* pixels, PixelLayout layout) override;
  DecodedImage Take() && { return std::move(image_); }

 private:
  DecodedImage image_;
  int rows_ = 0;
};

}  // namespace corvane::raster
