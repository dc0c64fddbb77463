#include "raster/raster_bytes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvane::raster {
namespace {

constexpr float kThreshold = 160.0f;
constexpr float kDitherThreshold = 128.0f;

// Packs the black pixels of one row (black[x] != 0) into bytes, leftmost pixel
// in bit 7.
void PackRow(const std::uint8_t* black, int w, char* out) {
  for (int j = 0; j * 8 < w; ++j) {
    unsigned byte = 0;
    for (int i = 0; i < 8; ++i) {
      const int x = j * 8 + i;
      if (x < w && black[x]) byte |= 0x80u >> i;
    }
    out[j] = static_cast<char>(byte);
  }
}

// Floyd-Steinberg over the whole picture: black[y * w + x] set for black pixels.
std::vector<std::uint8_t> Diffuse(const GrayImg& g) {
  const int w = g.w, h = g.h;
  std::vector<std::uint8_t> black(static_cast<std::size_t>(w) * h);
  std::vector<float> cur(g.pix.begin(), g.pix.begin() + w), next(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    const bool last = y + 1 == h;
    if (!last) std::copy_n(g.pix.begin() + static_cast<std::ptrdiff_t>(y + 1) * w, w, next.begin());
    for (int x = 0; x < w; ++x) {
      const float v = cur[x];
      const bool b = v < kDitherThreshold;
      const float err = b ? v - 0.0f : v - 255.0f;
      black[static_cast<std::size_t>(y) * w + x] = b;
      if (x + 1 < w) cur[x + 1] += (7.0f * err) * 0.0625f;
      if (!last) {
        if (x > 0) next[x - 1] += (3.0f * err) * 0.0625f;
        next[x] += (5.0f * err) * 0.0625f;
        if (x + 1 < w) next[x + 1] += (1.0f * err) * 0.0625f;
      }
    }
    std::swap(cur, next);
  }
  return black;
}

}  // namespace

std::string RasterBytes(const GrayImg& g, bool dither) {
  const int w = g.w, h = g.h;
  const int row_bytes = (w + 7) / 8;
  std::vector<std::uint8_t> black;
  if (dither) {
    black = Diffuse(g);
  } else {
    black.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < black.size(); ++i) black[i] = g.pix[i] < kThreshold;
  }

  const int bands = (h + kBandRows - 1) / kBandRows;
  std::string out;
  out.resize(static_cast<std::size_t>(bands) * 8 + static_cast<std::size_t>(row_bytes) * h);
  char* p = out.data();
  for (int top = 0; top < h; top += kBandRows) {
    const int rows = std::min(kBandRows, h - top);
    const char header[8] = {0x1D, 0x76, 0x30, 0x00,
                            static_cast<char>(row_bytes & 0xFF), static_cast<char>(row_bytes >> 8),
                            static_cast<char>(rows & 0xFF),      static_cast<char>(rows >> 8)};
    p = std::copy_n(header, 8, p);
    for (int y = top; y < top + rows; ++y) {
      PackRow(&black[static_cast<std::size_t>(y) * w], w, p);
      p += row_bytes;
    }
  }
  return out;
}

}  // namespace corvane::raster
