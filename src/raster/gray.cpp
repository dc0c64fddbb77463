#include "raster/gray.h"

#include <array>
#include <cstring>

#include "raster/box_scaler.h"
#include "raster/pixel_rows.h"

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

// An opaque pixel of 8-bit values r, g, b widens to r × 257 and so on, and
// (r × 257) / 257 is r exactly in float: its grey level is
// (r × 0.299 + g × 0.587) + b × 0.114 with each product from a table.
struct OpaqueProducts {
  std::array<float, 256> r, g, b;
  OpaqueProducts() {
    for (int v = 0; v < 256; ++v) {
      r[v] = static_cast<float>(v) * 0.299f;
      g[v] = static_cast<float>(v) * 0.587f;
      b[v] = static_cast<float>(v) * 0.114f;
    }
  }
};

const OpaqueProducts& Products() {
  static const OpaqueProducts products;
  return products;
}

// One pixel in any layout, through its 16-bit premultiplied form.
inline float GrayOfWidened(const std::uint8_t* pixel, PixelLayout layout) {
  std::uint16_t p[4];
  Premultiplied16(pixel, layout, 1, p);
  return GrayOf(p);
}

}  // namespace

float GrayAt(const Picture& pic, int x, int y) { return GrayOf(pic.At(x, y)); }

void GrayRow(const std::uint16_t* rgba, std::size_t n, float* out) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) Gray4(rgba + 4 * i, out + i);
  for (; i < n; ++i) out[i] = GrayOf(rgba + 4 * i);
}

void GrayRow(const void* pixels, PixelLayout layout, std::size_t n, float* out) {
  const auto* p = static_cast<const std::uint8_t*>(pixels);
  const OpaqueProducts& t = Products();
  switch (layout) {
    case PixelLayout::kRgb8:
      for (std::size_t i = 0; i < n; ++i, p += 3) out[i] = t.r[p[0]] + t.g[p[1]] + t.b[p[2]];
      break;
    case PixelLayout::kRgba8:
      for (std::size_t i = 0; i < n; ++i, p += 4) {
        out[i] = p[3] == 0xFF ? t.r[p[0]] + t.g[p[1]] + t.b[p[2]] : GrayOfWidened(p, layout);
      }
      break;
    case PixelLayout::kRgba16:
      for (std::size_t i = 0; i < n; ++i, p += 8) out[i] = GrayOfWidened(p, layout);
      break;
  }
}

GrayImg ToGray(const Picture& pic, std::int64_t target_width) {
  const std::int64_t sw = pic.Width(), sh = pic.Height();
  if (sw <= 0 || sh <= 0) return GrayImg{1, 1, {255.0f}};
  const std::int64_t w = target_width > 0 ? target_width : sw;
  BoxScaler scaler(sw, sh, w);
  GrayImg out{static_cast<int>(w), static_cast<int>(scaler.height()), {}};
  // Filled row by row from a small buffer, so the large one is written once.
  out.pix.reserve(static_cast<std::size_t>(w * scaler.height()));
  std::vector<float> row(static_cast<std::size_t>(sw));
  for (int y = pic.MinY(); y < pic.MaxY(); ++y) {
    GrayRow(pic.Row(y), static_cast<std::size_t>(sw), row.data());
    // One source pixel per sample: the common case of a picture printed at its own width.
    if (w == sw) {
      out.pix.insert(out.pix.end(), row.begin(), row.end());
    } else {
      scaler.Add(row.data(), [&](const float* r) { out.pix.insert(out.pix.end(), r, r + w); });
    }
  }
  return out;
}

}  // namespace corvane::raster
