// Pictures the picture benchmarks convert, made in code so that every run
// converts the same pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testing/posix/image_encoder.h"

namespace corvane::bench {

inline constexpr int kReceiptWidth = 576;
inline constexpr int kReceiptHeight = 6000;

// 8-bit RGBA of a receipt-like screenshot: white, with lines of dark "glyphs"
// (anti-aliased edges in grey) down to content_rows, and a grey photo block.
inline std::vector<std::uint8_t> ReceiptRgba(int content_rows) {
  constexpr int kWidth = kReceiptWidth;
  std::mt19937 rng(1);
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kReceiptHeight * 4, 255);
  for (int y = 0; y < content_rows; ++y) {
    const bool text_line = (y / 24) % 2 == 0 && y % 24 < 18;
    const bool photo = y >= 300 && y < 600;
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      if (photo && x >= 100 && x < 476) {
        const std::uint8_t v = static_cast<std::uint8_t>((x * 3 + y * 5 + rng() % 32) & 0xFF);
        p[0] = v, p[1] = static_cast<std::uint8_t>(v / 2 + 40), p[2] = static_cast<std::uint8_t>(255 - v);
      } else if (text_line && x >= 16 && x < 560 && (x / 9 + y / 3) % 3 != 0) {
        const std::uint8_t v = static_cast<std::uint8_t>(rng() % 4 == 0 ? 128 : 0);  // glyph edges
        p[0] = p[1] = p[2] = v;
      }
    }
  }
  return px;
}

// A receipt screenshot as a browser writes it: 8-bit RGBA, content all the way down.
inline std::string ReceiptPng() {
  return platform::testing::EncodeRgbaPng(kReceiptWidth, kReceiptHeight, ReceiptRgba(kReceiptHeight));
}

// A 1200 × 1600 colour photo (smooth gradients with a little noise), JPEG quality 90.
inline std::string PhotoJpeg() {
  constexpr int kW = 1200, kH = 1600;
  std::mt19937 rng(3);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kW + x) * 3];
      const double r = std::hypot(x - kW / 2.0, y - kH / 2.0);
      p[0] = static_cast<std::uint8_t>(127 + 120 * std::sin(r / 40.0) + rng() % 8 - 4);
      p[1] = static_cast<std::uint8_t>(x * 255 / kW);
      p[2] = static_cast<std::uint8_t>(y * 255 / kH);
    }
  }
  return platform::testing::EncodeJpeg(kW, kH, 3, rgb, 90);
}

}  // namespace corvane::bench
