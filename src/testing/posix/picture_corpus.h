// Small pictures of every kind the decoders read, for tests that run the same
// files through two conversions and compare what comes out.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testing/posix/image_encoder.h"

namespace corvane::platform::testing {

struct CorpusPicture {
  std::string name;
  std::string data;
  int width;  // of the picture (the GIF's first frame)
};

namespace corpus_detail {

// Samples that cover the whole range, with smooth parts and hard edges.
inline std::vector<std::uint8_t> Samples(int w, int h, int channels, int bytes_per_sample, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> s(static_cast<std::size_t>(w) * h * channels * bytes_per_sample);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels * bytes_per_sample; ++c) {
        const unsigned smooth = static_cast<unsigned>((x * 255 / w + y * 7 + c * 40) & 0xFF);
        s[(static_cast<std::size_t>(y) * w + x) * channels * bytes_per_sample + c] =
            static_cast<std::uint8_t>((x / 5 + y / 3) % 4 == 0 ? rng() & 0xFF : smooth);
      }
    }
  }
  return s;
}

// Every alpha sample of packed RGBA (or grey + alpha) samples forced through
// 0, 255 and the values between, so every premultiplication case is met.
inline void VaryAlpha(std::vector<std::uint8_t>& s, int channels, int bytes_per_sample) {
  const std::size_t pixel = static_cast<std::size_t>(channels) * bytes_per_sample;
  for (std::size_t i = 0, n = 0; i + pixel <= s.size(); i += pixel, ++n) {
    const std::uint8_t a = n % 5 == 0 ? 0 : n % 5 == 1 ? 255 : static_cast<std::uint8_t>(n * 29);
    for (int b = 0; b < bytes_per_sample; ++b) s[i + pixel - bytes_per_sample + b] = a;
  }
}

inline PngSpec Png(int w, int h, int color_type, int depth, std::vector<std::uint8_t> rows,
                   bool interlaced = false) {
  PngSpec s;
  s.width = w, s.height = h, s.color_type = color_type, s.bit_depth = depth;
  s.rows = std::move(rows);
  s.interlaced = interlaced;
  return s;
}

// A screenshot: marks down to content_rows, then rows that are blank but not
// white (grey 251..255 once composited), then opaque white.
inline std::vector<std::uint8_t> Screenshot(int w, int h, int content_rows, int pale_rows) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 255);
  for (int y = 0; y < content_rows + pale_rows && y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      if (y >= content_rows) {
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(251 + (x + y) % 5);
      } else if ((x * 3 + y * 5) % 11 < 6) {
        p[0] = static_cast<std::uint8_t>(x * 7), p[1] = static_cast<std::uint8_t>(y * 3), p[2] = 90;
      }
    }
  }
  return rgba;
}

}  // namespace corpus_detail

// PNG of every colour type and depth, palette with tRNS, interlaced, JPEG
// baseline, grey, progressive and CMYK, GIF with a transparent index, placed
// away from (0, 0) and interlaced, and screenshots with blank bottoms.
inline std::vector<CorpusPicture> PictureCorpus() {
  using namespace corpus_detail;
  std::vector<CorpusPicture> c;
  auto png = [&](const std::string& name, const PngSpec& s) { c.push_back({name, EncodePng(s), s.width}); };

  std::vector<std::uint8_t> rgba8 = Samples(37, 29, 4, 1, 1);
  VaryAlpha(rgba8, 4, 1);
  png("png rgba 8", Png(37, 29, 6, 8, rgba8));
  png("png rgba 8 interlaced", Png(37, 29, 6, 8, rgba8, true));
  png("png rgb 8", Png(45, 20, 2, 8, Samples(45, 20, 3, 1, 2)));
  static const char* const kFilterNames[] = {"none", "sub", "up", "average", "paeth"};
  for (int filter = 0; filter < 5; ++filter) {
    PngSpec rgb = Png(23, 9, 2, 8, Samples(23, 9, 3, 1, 20 + filter));
    rgb.filter = filter;
    png(std::string("png rgb 8, filter ") + kFilterNames[filter], rgb);
    PngSpec rgba = Png(17, 8, 6, 8, Samples(17, 8, 4, 1, 30 + filter));
    VaryAlpha(rgba.rows, 4, 1);
    rgba.filter = filter;
    png(std::string("png rgba 8, filter ") + kFilterNames[filter], rgba);
  }
  png("png grey 8", Png(30, 26, 0, 8, Samples(30, 26, 1, 1, 3)));
  png("png grey 1", Png(33, 9, 0, 1, Samples((33 + 7) / 8, 9, 1, 1, 4)));
  std::vector<std::uint8_t> grey_alpha = Samples(28, 19, 2, 1, 5);
  VaryAlpha(grey_alpha, 2, 1);
  png("png grey alpha 8", Png(28, 19, 4, 8, grey_alpha));
  std::vector<std::uint8_t> rgba16 = Samples(26, 21, 4, 2, 6);
  VaryAlpha(rgba16, 4, 2);
  png("png rgba 16", Png(26, 21, 6, 16, rgba16));
  png("png rgba 16 interlaced", Png(26, 21, 6, 16, rgba16, true));
  png("png rgb 16", Png(19, 23, 2, 16, Samples(19, 23, 3, 2, 7)));
  png("png grey 16", Png(21, 17, 0, 16, Samples(21, 17, 1, 2, 8)));
  PngSpec palette = Png(31, 22, 3, 8, Samples(31, 22, 1, 1, 9));
  for (int i = 0; i < 256; ++i) {
    palette.palette.push_back(Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                  static_cast<std::uint8_t>(i * 3)});
  }
  for (int i = 0; i < 200; ++i) palette.transparency.push_back(static_cast<std::uint8_t>(i * 37));
  png("png palette tRNS", palette);
  palette.interlaced = true;
  png("png palette tRNS interlaced", palette);
  PngSpec palette4 = Png(23, 11, 3, 4, Samples((23 + 1) / 2, 11, 1, 1, 10));
  for (int i = 0; i < 16; ++i) palette4.palette.push_back(Rgb{static_cast<std::uint8_t>(i * 17), 0, 80});
  png("png palette 4", palette4);
  png("screenshot", Png(48, 400, 6, 8, Screenshot(48, 400, 150, 6)));
  png("screenshot pale to the end", Png(40, 120, 6, 8, Screenshot(40, 120, 30, 90)));
  png("screenshot blank", Png(24, 300, 6, 8, Screenshot(24, 300, 0, 0)));
  png("screenshot interlaced", Png(48, 200, 6, 8, Screenshot(48, 200, 60, 3), true));

  c.push_back({"jpeg rgb", EncodeJpeg(41, 35, 3, Samples(41, 35, 3, 1, 11), 90), 41});
  c.push_back({"jpeg grey", EncodeJpeg(27, 30, 1, Samples(27, 30, 1, 1, 12), 90), 27});
  c.push_back({"jpeg progressive", EncodeJpeg(44, 31, 3, Samples(44, 31, 3, 1, 13), 85, true), 44});
  c.push_back({"jpeg cmyk", EncodeJpeg(25, 18, 4, Samples(25, 18, 4, 1, 14), 90), 25});

  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back(Rgb{static_cast<std::uint8_t>(i * 16), 128, 0});
  std::vector<std::uint8_t> indices = Samples(29, 21, 1, 1, 15);
  for (std::uint8_t& i : indices) i %= 20;  // 16..19 lie past the palette
  c.push_back({"gif transparent, placed at (7, 3)",
               EncodeGif(40, 30, colours, {GifFrame{7, 3, 29, 21, false, 5, indices, {}}}), 29});
  c.push_back(
      {"gif interlaced", EncodeGif(29, 21, colours, {GifFrame{0, 0, 29, 21, true, -1, indices, {}}}), 29});
  return c;
}

}  // namespace corvane::platform::testing
