// Where a picture decoder hands its pixels, row by row.
#pragma once

#include <cstddef>

namespace corvane::raster {

// How the pixels of a row are laid out. Colour is straight (not premultiplied
// by alpha); 16-bit values are in the machine's byte order.
enum class PixelLayout {
  kRgb8,    // R, G, B: 3 bytes a pixel, opaque
  kRgba8,   // R, G, B, A: 4 bytes a pixel
  kRgba16,  // R, G, B, A: 4 16-bit values a pixel
};

inline constexpr std::size_t BytesPerPixel(PixelLayout layout) {
  return layout == PixelLayout::kRgb8 ? 3 : layout == PixelLayout::kRgba8 ? 4 : 8;
}

class PixelSink {
 public:
  virtual ~PixelSink() = default;
  // The picture is width × height pixels with its top left corner at
  // (min_x, min_y); called once, after the decoder has checked the pixel count
  // and before the first row.
  virtual void Start(int width, int height, int min_x, int min_y) = 0;
  // The next row, from the top down: width pixels laid out as layout says.
  // The decoder may reuse the memory once this returns.
  virtual void Row(const void* pixels, PixelLayout layout) = 0;
};

}  // namespace corvane::raster
