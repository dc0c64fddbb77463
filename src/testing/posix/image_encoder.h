// Small picture encoders for tests, benchmarks and fuzzing seeds: real PNG,
// GIF and JPEG files made with the same libraries that decode them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::platform::testing {

using Rgb = std::array<std::uint8_t, 3>;

struct PngSpec {
  int width = 0;
  int height = 0;
  int color_type = 6;  // PNG codes: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<std::uint8_t> rows;  // packed rows, 16-bit samples big-endian
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> transparency;  // tRNS: alpha per palette entry
  int filter = -1;  // every row with this PNG filter type (0..4); -1: libpng picks per row
};
std::string EncodePng(const PngSpec& spec);

// An 8-bit RGBA PNG from width × height × 4 bytes.
std::string EncodeRgbaPng(int width, int height, const std::vector<std::uint8_t>& rgba);

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;               // index, or -1 for none
  std::vector<std::uint8_t> indices;  // width × height, rows top first
  std::vector<Rgb> palette;           // local palette; empty uses the global one
};
// Palettes must have 2, 4, ..., 256 entries.
std::string EncodeGif(int screen_width, int screen_height, const std::vector<Rgb>& palette,
                      const std::vector<GifFrame>& frames);

// components 1 (grey), 3 (RGB) or 4 (CMYK written with the Adobe marker).
std::string EncodeJpeg(int width, int height, int components, const std::vector<std::uint8_t>& samples,
                       int quality = 95, bool progressive = false);

// A progressive grey JPEG whose every AC coefficient is sent in its own band,
// refined bit by bit: 1 + 63 × (refinements + 1) scans.
std::string EncodeJpegManyScans(int width, int height, const std::vector<std::uint8_t>& grey,
                                int refinements);

}  // namespace corvane::platform::testing
