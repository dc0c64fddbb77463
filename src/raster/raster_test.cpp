/*
 * Checks the path from pixels to printer bytes: compositing to grey, box scaling, thresholding or
 * dithering into bands, and cropping the blank bottom. Small cases compare with values worked out
 * by hand. Larger ones draw pictures from seeded generators and compare with the plain conversions
 * in the reference namespace, mostly by exact equality, since the faster code promises the same
 * floats and bytes. Filled and Drawn build the pictures, and Bytes spells out the expected
 * commands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/gray.h"
#include "raster/picture.h"
#include "raster/raster_bytes.h"
#include "raster/trim.h"

namespace corvane::raster {
namespace {

using Pixel = std::array<std::uint16_t, 4>;

constexpr Pixel kWhite = {65535, 65535, 65535, 65535};
constexpr Pixel kBlack = {0, 0, 0, 65535};
// Colour is premultiplied, so a pixel with alpha 0 must have zero in its colour channels too.
constexpr Pixel kClear = {0, 0, 0, 0};

Picture Filled(int w, int h, Pixel p, int min_x = 0, int min_y = 0) {
  std::vector<std::uint16_t> rgba;
  rgba.reserve(static_cast<std::size_t>(w) * h * 4);
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), p.begin(), p.end());
  return Picture(min_x, min_y, w, h, std::move(rgba));
}

// A picture with pixel (x, y) set to pick(x, y).
template <typename F>
Picture Drawn(int w, int h, F pick) {
  // pick is called row by row, left to right. Callers that draw from a random generator rely on
  // this order to get the same picture on each run.
  std::vector<std::uint16_t> rgba;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Pixel p = pick(x, y);
      rgba.insert(rgba.end(), p.begin(), p.end());
    }
  }
  return Picture(0, 0, w, h, std::move(rgba));
}

// Takes ints so that values such as 0xFF can be listed without a cast, and appends one char at a
// time so that zero bytes stay in the string.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// The conversions written out plainly, one pixel at a time, as the reference
// the faster code must match bit for bit.
namespace reference {

float PlainGrayAt(const Picture& p, int x, int y) {
  const std::uint16_t* c = p.At(x, y);
  const std::uint32_t a = c[3];
  // Adding 65535 - a lets the white show through: black at alpha 32768 gives 32767, and 32767 /
  // 257 is about 127.498. Premultiplied colour never exceeds alpha, so the sum stays within 65535,
  // which maps to 255.
  const float r = static_cast<float>(c[0] + 0xFFFFu - a) / 257.0f;
  const float g = static_cast<float>(c[1] + 0xFFFFu - a) / 257.0f;
  const float b = static_cast<float>(c[2] + 0xFFFFu - a) / 257.0f;
  // Red and green are summed before blue is added. Float addition rounds at each step, so another
  // order could change the last bit and break the exact comparisons.
  const float rg = r * 0.299f + g * 0.587f;
  return rg + b * 0.114f;
}

GrayImg ToGray(const Picture& p, int width) {
  const int sw = p.Width(), sh = p.Height();
  if (sw <= 0 || sh <= 0) return {1, 1, {255.0f}};
  const int w = width > 0 ? width : sw;
  // The product is taken in 64 bits and the division drops the fraction: 10 × 3 scaled to 4
  // columns gives 12 / 10, so 1 row.
  int h = static_cast<int>(static_cast<std::int64_t>(w) * sh / sw);
  if (h < 1) h = 1;
  GrayImg out{w, h, std::vector<float>(static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < h; ++y) {
    // Box edges come from integer division, so neighbouring boxes meet without gaps or overlap
    // when shrinking. For 10 columns to 4, box 1 runs from 10 / 4 = 2 up to 20 / 4 = 5, which is
    // columns 2 to 4.
    const int y0 = p.MinY() + y * sh / h;
    int y1 = p.MinY() + (y + 1) * sh / h;
    if (y1 <= y0) y1 = y0 + 1;
    for (int x = 0; x < w; ++x) {
      const int x0 = p.MinX() + x * sw / w;
      int x1 = p.MinX() + (x + 1) * sw / w;
      // When enlarging, a box can come out empty: for 3 columns to 6, box 0 runs from 0 to 3 / 6 =
      // 0. Widening it to one pixel avoids a division by zero and repeats the source pixel.
      if (x1 <= x0) x1 = x0 + 1;
      float sum = 0;
      // One running sum over the box, row by row, and a single division at the end. Averaging each
      // row first would round differently.
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) sum += PlainGrayAt(p, sx, sy);
      }
      out.pix[static_cast<std::size_t>(y) * w + x] = sum / static_cast<float>((y1 - y0) * (x1 - x0));
    }
  }
  return out;
}

std::string RasterBytes(const GrayImg& g, bool dither) {
  // The spreads are added into this copy, so the caller's picture keeps its levels.
  std::vector<float> v = g.pix;
  std::vector<bool> black(v.size());
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * g.w + x;
      if (!dither) {
        black[i] = v[i] < 160;
        continue;
      }
      black[i] = v[i] < 128;
      const float err = black[i] ? v[i] - 0 : v[i] - 255;
      // The error is split 7, 5, 3 and 1 sixteenths; 0.0625 is exactly 1 / 16. Shares that would
      // fall outside the picture are dropped, not given to other neighbours. The sequence of
      // additions into each sample is part of the expected result, because every one of them
      // rounds.
      if (x + 1 < g.w) v[i + 1] += (7 * err) * 0.0625f;
      if (y + 1 < g.h) {
        if (x > 0) v[i + g.w - 1] += (3 * err) * 0.0625f;
        v[i + g.w] += (5 * err) * 0.0625f;
        if (x + 1 < g.w) v[i + g.w + 1] += (1 * err) * 0.0625f;
      }
    }
  }
  // Bytes per row, rounded up: 576 columns take 72 bytes, 9 columns take 2.
  const int xb = (g.w + 7) / 8;
  std::string out;
  for (int top = 0; top < g.h; top += 128) {
    const int rows = std::min(128, g.h - top);
    // Width in bytes and height in rows are both written low byte first. The last band states only
    // the rows that are left.
    out += Bytes({0x1D, 0x76, 0x30, 0x00, xb & 255, xb >> 8, rows & 255, rows >> 8});
    for (int y = top; y < top + rows; ++y) {
      for (int j = 0; j < xb; ++j) {
        int byte = 0;
        for (int k = 0; k < 8; ++k) {
          const int x = 8 * j + k;
          // Columns past the right edge leave their bits at 0, so the padding prints white.
          if (x < g.w && black[static_cast<std::size_t>(y) * g.w + x]) byte |= 0x80 >> k;
        }
        out += static_cast<char>(byte);
      }
    }
  }
  return out;
}

}  // namespace reference

TEST(GrayAtTest, CompositesOverWhite) {
  // Luma weights 0.299, 0.587, 0.114 of 255, worked out by hand.
  struct Case {
    Pixel px;
    float want;
  } cases[] = {
      {kWhite, 255.0f},
      {kBlack, 0.0f},
      {kClear, 255.0f},  // fully transparent: the white under it
      {{65535, 0, 0, 65535}, 76.245f},
      {{0, 65535, 0, 65535}, 149.685f},
      {{0, 0, 65535, 65535}, 29.07f},
      // Half-covered blue over white: red and green 127.5, blue 255.
      {{0, 0, 32768, 32768}, 142.03f},
  };
  for (const Case& c : cases) {
    Picture p = Filled(1, 1, c.px);
    // The wanted values are rounded, hence the tolerance. For the half-covered blue, red and green
    // are 32767 / 257, about 127.498, and blue is 255, so the sum is 0.886 × 127.498 + 0.114 ×
    // 255, about 142.03.
    EXPECT_NEAR(GrayAt(p, 0, 0), c.want, 0.01f)
        << c.px[0] << " " << c.px[1] << " " << c.px[2] << " " << c.px[3];
  }
}

TEST(GrayAtTest, HalfTransparentBlackIsMidGrey) {
  Picture p = Filled(1, 1, {0, 0, 0, 32768});
  EXPECT_NEAR(GrayAt(p, 0, 0), 127.5f, 0.01f);
  EXPECT_EQ(reference::RasterBytes(ToGray(p, 0), false), RasterBytes(ToGray(p, 0), false));
  // Below the threshold of 160, so it prints black.
  EXPECT_EQ(RasterBytes(ToGray(p, 0), false), Bytes({0x1D, 0x76, 0x30, 0, 1, 0, 1, 0, 0x80}));
}

TEST(ToGrayTest, PictureWithoutPixelsIsOneWhiteSample) {
  GrayImg g = ToGray(Picture(), 0);
  EXPECT_EQ(g.w, 1);
  EXPECT_EQ(g.h, 1);
  EXPECT_EQ(g.pix, std::vector<float>{255.0f});
  EXPECT_EQ(RasterBytes(g, false), Bytes({0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}));
  // A level of 255 leaves no error to spread, so both methods give one white byte.
  EXPECT_EQ(RasterBytes(g, true), Bytes({0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}));
}

TEST(ToGrayTest, SizeFollowsAspectWithAtLeastOneRow) {
  struct Case {
    int w, h, target, want_w, want_h;
  } cases[] = {
      {10, 3, 5, 5, 1},     // 5 × 3 / 10 dropped to 1
      {10, 3, 4, 4, 1},     // 4 × 3 / 10 is 1.2
      {100, 1, 10, 10, 1},  // 0.1 rows: the lower limit
      {10, 3, 0, 10, 3},    // its own width
      {10, 3, -5, 10, 3},   // negative: its own width
      {576, 6000, 288, 288, 3000},
      {3, 7, 6, 6, 14},  // enlarged: boxes repeat source pixels
  };
  for (const Case& c : cases) {
    // Only the sizes matter here, so a plain black picture will do.
    GrayImg g = ToGray(Filled(c.w, c.h, kBlack), c.target);
    EXPECT_EQ(g.w, c.want_w) << c.w << "x" << c.h << " to " << c.target;
    EXPECT_EQ(g.h, c.want_h) << c.w << "x" << c.h << " to " << c.target;
    EXPECT_EQ(g.pix.size(), static_cast<std::size_t>(c.want_w) * c.want_h);
  }
}

TEST(ToGrayTest, BoxesAverageTheirPixels) {
  // Left half black, right half white, 4 × 2 scaled to 2 × 1: each box is uniform.
  Picture p = Drawn(4, 2, [](int x, int) { return x < 2 ? kBlack : kWhite; });
  GrayImg g = ToGray(p, 2);
  ASSERT_EQ(g.pix.size(), 2u);
  EXPECT_EQ(g.pix[0], 0.0f);
  // Compared with GrayAt instead of 255, so the test does not depend on the three float weights
  // adding up exactly.
  EXPECT_EQ(g.pix[1], GrayAt(p, 3, 0));
  // 2 × 2 to 1 × 1: two black, two white pixels average to half of white.
  GrayImg one = ToGray(Drawn(2, 2, [](int x, int) { return x == 0 ? kBlack : kWhite; }), 1);
  // Spells out the order in which the box is summed, black, white, black, white, before the one
  // division by 4, so that the comparison can be exact.
  EXPECT_EQ(one.pix[0], (((0.0f + GrayAt(p, 3, 0)) + 0.0f) + GrayAt(p, 3, 0)) / 4.0f);
}

TEST(ToGrayTest, ViewsWithACornerAwayFromTheOrigin) {
  std::mt19937 rng(7);
  Picture whole = Drawn(40, 30, [&](int, int) {
    const std::uint16_t a = static_cast<std::uint16_t>(rng());
    // The remainder by a + 1 keeps each colour at or below its alpha, as premultiplied pixels
    // require.
    return Pixel{static_cast<std::uint16_t>(rng() % (a + 1u)), static_cast<std::uint16_t>(rng() % (a + 1u)),
                 static_cast<std::uint16_t>(rng() % (a + 1u)), a};
  });
  // The view's rows are 28 pixels wide but lie 40 pixels apart in the shared buffer, so code that
  // steps by the view's width would read the wrong pixels.
  Picture view = whole.SubImage(5, 7, 33, 29);
  EXPECT_EQ(view.MinX(), 5);
  EXPECT_EQ(view.MinY(), 7);
  EXPECT_EQ(view.Width(), 28);
  EXPECT_EQ(view.Height(), 22);
  // The same pixels copied into a picture whose corner is at another place.
  std::vector<std::uint16_t> copy;
  for (int y = 7; y < 29; ++y) {
    for (int x = 5; x < 33; ++x) copy.insert(copy.end(), whole.At(x, y), whole.At(x, y) + 4);
  }
  Picture moved(-3, 100, 28, 22, std::move(copy));
  // Covers the own width twice, as 0 and as 28, two narrower widths, and 50, which enlarges.
  for (int target : {0, 28, 13, 5, 50}) {
    EXPECT_EQ(ToGray(view, target).pix, ToGray(moved, target).pix) << target;
    EXPECT_EQ(ToGray(view, target).pix, reference::ToGray(view, target).pix) << target;
  }
  // The rectangle lies wholly outside the 40 × 30 picture, so clipping leaves nothing.
  EXPECT_EQ(whole.SubImage(50, 50, 60, 60).Width(), 0);
}

TEST(RasterBytesTest, RowsPackEightPixelsPerByte) {
  struct Case {
    int w;
    std::string want;
  } cases[] = {
      {8, Bytes({0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0xFF})},
      {9, Bytes({0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x01, 0x00, 0xFF, 0x80})},
      {1, Bytes({0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80})},
  };
  for (const Case& c : cases) {
    for (bool dither : {false, true}) {
      EXPECT_EQ(RasterBytes(ToGray(Filled(c.w, 1, kBlack), 0), dither), c.want) << c.w;
    }
  }
  // Bit 7 is the leftmost pixel: a black pixel every third column.
  Picture stripes = Drawn(12, 1, [](int x, int) { return x % 3 == 0 ? kBlack : kWhite; });
  // Columns 0, 3 and 6 set 0x80, 0x10 and 0x02, together 0x92. Column 9 is the second one of the
  // next byte, so it sets 0x40.
  EXPECT_EQ(RasterBytes(ToGray(stripes, 0), false),
            Bytes({0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x01, 0x00, 0x92, 0x40}));
}

TEST(RasterBytesTest, BandsOfAtMost128Rows) {
  const std::string out = RasterBytes(ToGray(Filled(16, 300, kBlack), 0), false);
  ASSERT_EQ(out.size(), 3 * 8 + 300 * 2u);
  // Each full band takes 8 header bytes and 128 rows of 2 bytes, 264 in all, so the bands start at
  // 0, 264 and 528.
  const std::size_t starts[] = {0, 8 + 128 * 2, 2 * (8 + 128 * 2)};
  const int rows[] = {128, 128, 44};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out.substr(starts[i], 8), Bytes({0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, rows[i], 0x00})) << i;
  }
  // Reads to the end of the string, so stray bytes after the last 44 rows would fail too.
  EXPECT_EQ(out.substr(starts[2] + 8), std::string(44 * 2, '\xFF'));
}

TEST(RasterBytesTest, ThresholdIs160) {
  struct Case {
    float sample;
    int want;
  } cases[] = {{159.9f, 0x80}, {160.0f, 0x00}, {0.0f, 0x80}, {255.0f, 0x00}, {160.01f, 0x00}};
  // The comparison is strict: 160 itself is white, and only levels below it print black.
  for (const Case& c : cases) {
    GrayImg g{1, 1, {c.sample}};
    EXPECT_EQ(RasterBytes(g, false), Bytes({0x1D, 0x76, 0x30, 0, 1, 0, 1, 0, c.want})) << c.sample;
  }
}

TEST(RasterBytesTest, DitherCarriesTheErrorOn) {
  struct Case {
    std::vector<float> row;
    int want;
  } cases[] = {
      // 128 is white and passes -127 on: 100 - 127 × 7 / 16 = 44.4 is black.
      {{128.0f, 100.0f}, 0x40},
      // 127 is black and passes +127 on: 155.6 is white.
      {{127.0f, 100.0f}, 0x80},
      {{127.9f, 127.9f, 127.9f}, 0xA0},
  };
  // In the last case, 127.9 is black and passes on 55.96. The next sample becomes 183.86, white,
  // and passes on -31.13. The third becomes 96.77, black. The bits 1, 0, 1 make 0xA0.
  for (const Case& c : cases) {
    GrayImg g{static_cast<int>(c.row.size()), 1, c.row};
    EXPECT_EQ(RasterBytes(g, true), Bytes({0x1D, 0x76, 0x30, 0, 1, 0, 1, 0, c.want}));
  }
  // The grey picture itself is left unchanged.
  GrayImg g{2, 2, {128.0f, 100.0f, 90.0f, 200.0f}};
  const std::vector<float> before = g.pix;
  // Two rows, so the spreads into the row below are exercised as well as those to the right.
  EXPECT_EQ(RasterBytes(g, true), reference::RasterBytes(g, true));
  EXPECT_EQ(g.pix, before);
}

// Random pictures of many shapes, scaled to many widths, against the plain code.
TEST(RasterBytesTest, MatchesThePlainConversionOnRandomPictures) {
  // A fixed seed gives the same pictures on each run, so a failure can be repeated.
  std::mt19937 rng(42);
  for (int round = 0; round < 60; ++round) {
    // Widths fall on both sides of 17 columns, the narrowest row for which the diffuser uses its
    // vector steps, so its pixel-by-pixel path is compared as well.
    const int w = 1 + static_cast<int>(rng() % 70);
    const int h = 1 + static_cast<int>(rng() % 300);
    // Style 0 has random alpha, style 1 is white but for diagonal lines every seventh pixel, and
    // style 2 is fully opaque.
    const int style = round % 3;
    Picture p = Drawn(w, h, [&](int x, int y) -> Pixel {
      if (style == 1 && (x + y) % 7 != 0) return kWhite;  // mostly white, like a receipt
      const std::uint16_t a = style == 2 ? 65535 : static_cast<std::uint16_t>(rng());
      auto c = [&] { return static_cast<std::uint16_t>(rng() % (a + 1u)); };
      return Pixel{c(), c(), c(), a};
    });
    // The own width given in two ways, a width no larger than the picture's, and one up to twice
    // as large.
    const int targets[] = {0, w, 1 + static_cast<int>(rng() % w), 1 + static_cast<int>(rng() % (2 * w))};
    for (int target : targets) {
      const GrayImg want = reference::ToGray(p, target);
      const GrayImg got = ToGray(p, target);
      ASSERT_EQ(got.w, want.w);
      ASSERT_EQ(got.h, want.h);
      // The floats must be equal, not merely near: a difference in the last bit could tip a sample
      // over a threshold, and dithering would carry it on.
      ASSERT_EQ(got.pix, want.pix) << w << "x" << h << " to " << target;
      for (bool dither : {false, true}) {
        ASSERT_EQ(RasterBytes(got, dither), reference::RasterBytes(want, dither))
            << w << "x" << h << " to " << target << " dither " << dither;
      }
    }
  }
}

// Receipt width, several groups of rows and a remainder, every grey level.
TEST(RasterBytesTest, MatchesThePlainConversionAtReceiptWidth) {
  std::mt19937 rng(9);
  // The diffuser takes 37 rows as four groups of eight, then the last five one at a time in
  // Finish.
  GrayImg g{576, 37, std::vector<float>(576 * 37)};
  for (float& v : g.pix) v = static_cast<float>(rng() % 25600) / 100.0f;
  for (bool dither : {false, true}) EXPECT_EQ(RasterBytes(g, dither), reference::RasterBytes(g, dither));
}

// Rows cut off at the end leave the rows above them as they were: the bytes of
// the first n rows of a longer run are those of a run of n rows.
TEST(RasterBytesWriterTest, KeepingFewerRowsEqualsConvertingFewer) {
  std::mt19937 rng(5);
  GrayImg g{45, 150, std::vector<float>(45 * 150)};
  for (float& v : g.pix) v = static_cast<float>(rng() % 25600) / 100.0f;
  for (bool dither : {false, true}) {
    // The counts lie around the diffuser's groups of eight and the band limit of 128. With 129
    // rows kept, the second band's header must state a single row; with 150, nothing is cut.
    for (int kept : {1, 7, 8, 9, 17, 128, 129, 149, 150}) {
      // Finish consumes the writer, so each count needs a new one, fed with all 150 rows.
      RasterBytesWriter writer(g.w, g.h, dither);
      for (int y = 0; y < g.h; ++y) writer.Add(&g.pix[static_cast<std::size_t>(y) * g.w]);
      const GrayImg top{g.w, kept, std::vector<float>(g.pix.begin(), g.pix.begin() + g.w * kept)};
      EXPECT_EQ(std::move(writer).Finish(kept), reference::RasterBytes(top, dither)) << kept << " " << dither;
    }
  }
}

// Decoded rows in every layout grey as their pixels do once a Picture holds
// them (8-bit values v as v × 257, premultiplied), by the plain formula.
TEST(GrayRowTest, EveryLayoutGreysAsThePictureWouldHoldIt) {
  std::vector<std::uint8_t> rgb, rgba;
  std::vector<std::uint16_t> rgba16, widened;  // widened: each pixel as a Picture holds it
  auto widen8 = [&](int r, int g, int b, int a) {
    const std::uint32_t a16 = a * 257u;
    // The largest product, 65535 × 65535, still fits in 32 unsigned bits. The division rounds
    // down: 100 at alpha 127 gives 25700 × 32639 / 65535 = 12799.6, stored as 12799.
    for (int c : {r, g, b}) widened.push_back(static_cast<std::uint16_t>(c * 257u * a16 / 65535u));
    widened.push_back(static_cast<std::uint16_t>(a16));
  };
  for (int v = 0; v < 256; ++v) {
    for (int a : {0, 1, 127, 128, 254, 255}) {
      // The three channels follow different patterns, so a mix-up of their order would show in the
      // grey level.
      const int r = v, g = (v * 7) % 256, b = 255 - v;
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                               static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)});
      widen8(r, g, b, a);
    }
  }
  const std::size_t rgba_pixels = rgba.size() / 4;
  for (int v = 0; v < 256; ++v) {
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                           static_cast<std::uint8_t>(v / 2)});
    widen8(v, 255 - v, v / 2, 255);
  }
  std::mt19937 rng(3);
  for (int i = 0; i < 500; ++i) {
    const std::uint16_t a = i % 3 == 0 ? 65535 : static_cast<std::uint16_t>(rng());
    std::uint16_t c[3];
    // The colours may exceed alpha here, since decoded rows hold straight colour; only the widened
    // copy is premultiplied.
    for (std::uint16_t& x : c) x = static_cast<std::uint16_t>(rng());
    rgba16.insert(rgba16.end(), {c[0], c[1], c[2], a});
    for (std::uint16_t x : c)
      widened.push_back(a == 65535 ? x : static_cast<std::uint16_t>(x * std::uint32_t{a} / 65535u));
    widened.push_back(a);
  }
  const int n = static_cast<int>(widened.size() / 4);
  const Picture want(0, 0, n, 1, widened);
  std::vector<float> got(static_cast<std::size_t>(n));
  // The three calls fill got in the order in which widened was built: 1536 RGBA pixels, 256 RGB
  // pixels, then 500 of 16 bits.
  GrayRow(rgba.data(), PixelLayout::kRgba8, rgba_pixels, got.data());
  GrayRow(rgb.data(), PixelLayout::kRgb8, 256, got.data() + rgba_pixels);
  GrayRow(rgba16.data(), PixelLayout::kRgba16, 500, got.data() + rgba_pixels + 256);
  for (int x = 0; x < n; ++x) ASSERT_EQ(got[x], reference::PlainGrayAt(want, x, 0)) << x;
}

TEST(TrimBottomTest, KeepsTenRowsUnderTheLastContent) {
  struct Case {
    int h;
    int content_to;  // last row that is not blank; -1 for none
    int want_h;
  } cases[] = {
      {6000, 699, 709},  // content in rows 0..699 ends at 700 - 1; 9 rows kept under it
      {6000, 700, 710}, {6000, -1, 10}, {5, -1, 5}, {6000, 5999, 6000}, {6000, 5995, 6000}, {6000, 0, 10},
  };
  // The kept height is the last content row plus 10, or 10 without content, and never more than
  // the picture has: 5995 + 10 is cut to 6000. One black pixel in column 300 is enough to make a
  // row count as content.
  for (const Case& c : cases) {
    Picture p =
        Drawn(576, c.h, [&](int x, int y) { return (y <= c.content_to && x == 300) ? kBlack : kWhite; });
    Picture t = TrimBottom(p);
    EXPECT_EQ(t.Height(), c.want_h) << c.h << " " << c.content_to;
    EXPECT_EQ(t.Width(), 576);
    EXPECT_EQ(t.MinY(), 0);
  }
}

TEST(TrimBottomTest, BlankMeansGreyOf250OrMore) {
  struct Case {
    Pixel px;
    int want_h;
  } cases[] = {
      {kClear, 10},                        // transparent is white
      {{64250, 64250, 64250, 65535}, 10},  // 250.0: blank
      {{64240, 64240, 64240, 65535}, 31},  // 249.96: content
      {{0, 0, 0, 512}, 10},                // a faint shadow: 253
      {{0, 0, 0, 2000}, 31},               // 247.2
  };
  for (const Case& c : cases) {
    // The pixel sits in the last column, so a scan that stops short of the row's end would miss
    // it. Row 21 counted as content keeps 21 + 10 = 31 rows; counted as blank, it leaves the
    // minimum of 10.
    Picture p = Drawn(20, 40, [&](int x, int y) { return (y == 21 && x == 19) ? c.px : kWhite; });
    EXPECT_EQ(TrimBottom(p).Height(), c.want_h) << c.px[0] << "/" << c.px[3];
  }
}

TEST(TrimBottomTest, WorksOnViews) {
  Picture p = Drawn(10, 100, [](int, int y) { return y == 50 ? kBlack : kWhite; });
  // Row 50 of the whole picture is row 10 of this view, so 20 rows are kept and the result ends at
  // 40 + 20 = 60, in the whole picture's coordinates.
  Picture view = p.SubImage(2, 40, 8, 100);
  Picture t = TrimBottom(view);
  EXPECT_EQ(t.MinX(), 2);
  EXPECT_EQ(t.MinY(), 40);
  EXPECT_EQ(t.MaxY(), 60);
  EXPECT_EQ(t.Width(), 6);
  EXPECT_EQ(TrimBottom(Picture()).Height(), 0);
}

}  // namespace
}  // namespace corvane::raster
