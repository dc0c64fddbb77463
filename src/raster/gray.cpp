#include "raster/gray.h"

#include <cstring>

namespace corvane::raster {
namespace {

// The grey level of one pixel, exactly as specified: every step in float.
inline float GrayOf(const std::uint16_t* p) {
  const std::int32_t under = 65535 - static_cast<std::int32_t>(p[3]);
  const float r = static_cast<float>(p[0] + under) / 257.0f;
  const float g = static_cast<float>(p[1] + under) / 257.0f;
  const float b = static_cast<float>(p[2] + under) / 257.0f;
  return r * 0.299f + g * 0.587f + b * 0.114f;
}

// Four pixels at a time with the same float operations in vector lanes, so
// each result is bit for bit the one GrayOf gives.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));

inline void Gray4(const std::uint16_t* p, float* out) {
  U4 a, b;  // each 32-bit lane holds R | G << 16, or B | A << 16
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + 8, sizeof b);
  const U4 rg = __builtin_shufflevector(a, b, 0, 2, 4, 6);
  const U4 ba = __builtin_shufflevector(a, b, 1, 3, 5, 7);
  const I4 under = 65535 - reinterpret_cast<I4>(ba >> 16);
  const F4 r = __builtin_convertvector(reinterpret_cast<I4>(rg & 0xFFFF) + under, F4) / 257.0f;
  const F4 g = __builtin_convertvector(reinterpret_cast<I4>(rg >> 16) + under, F4) / 257.0f;
  const F4 bl = __builtin_convertvector(reinterpret_cast<I4>(ba & 0xFFFF) + under, F4) / 257.0f;
  const F4 y = r * 0.299f + g * 0.587f + bl * 0.114f;
  std::memcpy(out, &y, sizeof y);
}

}  // namespace

float GrayAt(const Picture& pic, int x, int y) { return GrayOf(pic.At(x, y)); }

void GrayRow(const std::uint16_t* rgba, std::size_t n, float* out) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) Gray4(rgba + 4 * i, out + i);
  for (; i < n; ++i) out[i] = GrayOf(rgba + 4 * i);
}

GrayImg ToGray(const Picture& pic, std::int64_t target_width) {
  const std::int64_t sw = pic.Width(), sh = pic.Height();
  if (sw <= 0 || sh <= 0) return GrayImg{1, 1, {255.0f}};
  const std::int64_t w = target_width > 0 ? target_width : sw;
  const std::int64_t h = std::max<std::int64_t>(w * sh / sw, 1);
  GrayImg out{static_cast<int>(w), static_cast<int>(h), {}};
  // Filled row by row from a small buffer, so the large one is written once.
  out.pix.reserve(static_cast<std::size_t>(w * h));
  std::vector<float> row(static_cast<std::size_t>(std::max(sw, w)));

  // One source pixel per sample: the common case of a picture printed at its own width.
  if (w == sw && h == sh) {
    for (std::int64_t y = 0; y < h; ++y) {
      GrayRow(pic.Row(pic.MinY() + static_cast<int>(y)), static_cast<std::size_t>(sw), row.data());
      out.pix.insert(out.pix.end(), row.begin(), row.begin() + sw);
    }
    return out;
  }

  // Column boxes, relative to MinX.
  std::vector<std::int64_t> x0(static_cast<std::size_t>(w)), x1(static_cast<std::size_t>(w));
  for (std::int64_t x = 0; x < w; ++x) {
    x0[x] = x * sw / w;
    x1[x] = std::max((x + 1) * sw / w, x0[x] + 1);
  }
  // Each source row is converted once per output row it falls in; the sums run
  // rows outer, columns inner, as the mean of a box is defined.
  std::vector<float> acc(static_cast<std::size_t>(w));
  for (std::int64_t y = 0; y < h; ++y) {
    const std::int64_t y0 = y * sh / h;
    const std::int64_t y1 = std::max((y + 1) * sh / h, y0 + 1);
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (std::int64_t sy = y0; sy < y1; ++sy) {
      GrayRow(pic.Row(pic.MinY() + static_cast<int>(sy)), static_cast<std::size_t>(sw), row.data());
      for (std::int64_t x = 0; x < w; ++x) {
        float s = acc[x];
        for (std::int64_t sx = x0[x]; sx < x1[x]; ++sx) s += row[sx];
        acc[x] = s;
      }
    }
    for (std::int64_t x = 0; x < w; ++x) {
      out.pix.push_back(acc[x] / static_cast<float>((y1 - y0) * (x1[x] - x0[x])));
    }
  }
  return out;
}

}  // namespace corvane::raster
