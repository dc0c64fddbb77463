// Pictures to grey levels: compositing over white and box-average scaling.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/picture.h"
#include "raster/pixel_sink.h"

namespace corvane::raster {

// A grey picture: w × h samples, row by row, 0 black to 255 white.
struct GrayImg {
  int w = 0;
  int h = 0;
  std::vector<float> pix;
};

// The grey level of pixel (x, y) composited over white, 0..255:
// each channel C + 65535 - A divided by 257, then 0.299 R + 0.587 G + 0.114 B,
// all in 32-bit float. REQUIRES: the pixel lies inside the picture.
float GrayAt(const Picture& pic, int x, int y);

// Scales the picture to target_width columns (0 or less: its own width) and
// height in proportion, at least 1 row, each sample the mean grey level of its
// box of source pixels. A picture without pixels gives one white sample.
// REQUIRES: target_width * Height() fits in memory (callers never enlarge).
GrayImg ToGray(const Picture& pic, std::int64_t target_width);

// The grey levels of n pixels given as 4 channels each, into out.
void GrayRow(const std::uint16_t* rgba, std::size_t n, float* out);

// The grey levels of n decoded pixels laid out as layout says: for each, what
// GrayAt gives for it widened and premultiplied as a Picture holds it.
void GrayRow(const void* pixels, PixelLayout layout, std::size_t n, float* out);

}  // namespace corvane::raster
