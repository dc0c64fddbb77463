#include "platform/win32/image_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/windows_api.h"
#include "raster/decoded_image.h"
#include "testing/win32/under_wine.h"

namespace corvane::platform {
namespace {

// Wine's WIC differs from Windows' in two ways these tests meet: it turns
// 16-bit samples into 8-bit ones on the way to 64-bit RGBA, and it decodes a
// PNG whole when its frame is made, so a file cut after its header is damaged
// before its size can be read.
using testing::UnderWine;

using Pixel = std::vector<std::uint16_t>;

constexpr std::uint64_t kMax = 32'000'000;

// The pictures the other decoders are tested and fuzzed with.
std::string Fixture(const char* name) {
  std::ifstream in(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fuzz/seeds/image_decoder" / name,
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

raster::DecodedImage MustDecode(const std::string& data) {
  raster::ImageCollector pixels;
  Status s = MakeWicImageDecoder()->Decode(data, kMax, pixels);
  EXPECT_TRUE(s.ok()) << s.message();
  return s.ok() ? std::move(pixels).Take() : raster::DecodedImage{};
}

std::string DecodeError(const std::string& data) {
  raster::ImageCollector pixels;
  Status s = MakeWicImageDecoder()->Decode(data, kMax, pixels);
  return s.ok() ? "(decoded)" : s.message();
}

Pixel At(const raster::DecodedImage& img, int x, int y) {
  if (x >= img.width || y >= img.height) return {};
  const auto* p = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
  return Pixel(p, p + 4);
}

struct PixelCase {
  const char* file;
  int width, height;
  int x, y;
  Pixel rgba;                // premultiplied, 16 bits a channel
  bool sixteen_bit = false;  // a 16-bit sample: exact on Windows, to 8 bits under wine
};

const PixelCase kCases[] = {
    {"rgba.png", 12, 9, 0, 0, {65535, 0, 0, 65535}},
    {"rgba.png", 12, 9, 2, 3, {159 * 257, 0, 96 * 257, 65535}},
    {"interlaced.png", 16, 16, 6, 2, {34 * 257, 144 * 257, 0, 65535}},
    {"palette.png", 12, 9, 3, 3, {0, 0, 0, 65535}},
    // 16-bit samples keep their full precision.
    {"gray16.png", 10, 7, 0, 4, {21845, 21845, 21845, 65535}, true},
    {"gray16.png", 10, 7, 9, 5, {10923, 10923, 10923, 65535}, true},
    {"frames.gif", 6, 5, 0, 0, {65535, 65535, 65535, 65535}},
};

TEST(WicImageDecoderTest, DecodesTheFixturesToTheSamePixels) {
  for (const PixelCase& c : kCases) {
    raster::DecodedImage img = MustDecode(Fixture(c.file));
    EXPECT_EQ(img.width, c.width) << c.file;
    EXPECT_EQ(img.height, c.height) << c.file;
    const Pixel got = At(img, c.x, c.y);
    if (c.sixteen_bit && UnderWine()) {
      ASSERT_EQ(got.size(), 4u) << c.file;
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.rgba[i], 257) << c.file << " channel " << i;
    } else {
      EXPECT_EQ(got, c.rgba) << c.file << " at " << c.x << "," << c.y;
    }
  }
}

TEST(WicImageDecoderTest, DecodesJpeg) {
  raster::DecodedImage img = MustDecode(Fixture("base.jpg"));
  EXPECT_EQ(img.width, 16);
  EXPECT_EQ(img.height, 8);
  EXPECT_EQ(img.rgba.size(), 16u * 8 * 4);
}

// Straight alpha becomes premultiplied colour.
TEST(WicImageDecoderTest, TranslucentPixelsArePremultiplied) {
  // 1×1 RGBA PNG, colour (200, 100, 50) at alpha 128.
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
      "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\x38\x91\x62\xd4"
      "\x00\x00\x05\x35\x01\xdf\x73\x62\xe3\xdb\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      70);
  raster::DecodedImage img = MustDecode(png);
  const std::uint32_t a = 128 * 257;
  EXPECT_EQ(At(img, 0, 0),
            (Pixel{static_cast<std::uint16_t>(200 * 257 * a / 65535),
                   static_cast<std::uint16_t>(100 * 257 * a / 65535),
                   static_cast<std::uint16_t>(50 * 257 * a / 65535), static_cast<std::uint16_t>(a)}));
}

// Only the header is there: the size alone refuses the picture.
TEST(WicImageDecoderTest, APictureOverTheBoundIsRefusedFromItsHeader) {
  if (UnderWine()) GTEST_SKIP() << "wine's WIC decodes the whole file before its size can be read";
  std::string png = Fixture("rgba.png").substr(0, 33);
  png[16] = 0, png[17] = 0, png[18] = 0x27, png[19] = 0x10;  // width 10000
  png[20] = 0, png[21] = 0, png[22] = 0x27, png[23] = 0x10;  // height 10000
  EXPECT_EQ(DecodeError(png), "imagen demasiado grande: 10000x10000 píxeles (máximo 32000000)");
}

TEST(WicImageDecoderTest, DamagedAndUnknownDataAreErrors) {
  struct {
    std::string data;
    std::string prefix;
  } cases[] = {
      {Fixture("rgba.png").substr(0, 60), "png: "},
      {std::string("\xFF\xD8\xFF\xE0garbage", 11), "jpeg: "},
      {"GIF89a\x01", "gif: "},
      {"BM not supported", "imagen: formato desconocido (se admiten PNG, JPEG y GIF)"},
  };
  for (const auto& c : cases) {
    const std::string error = DecodeError(c.data);
    EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace corvane::platform
