// Printing a picture as it is decoded gives the bytes that printing it decoded
// whole gives: the same files through raster::ConvertPicture and through
// Picture, TrimBottom, ToGray and RasterBytes, with PNG decoded whole by libpng
// alone rather than by the faster reader, and JPEG on one thread rather than
// converted on a second one as large pictures are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/image_codecs.h"
#include "platform/posix/image_decoder.h"
#include "raster/decoded_image.h"
#include "raster/gray.h"
#include "raster/picture.h"
#include "raster/picture_converter.h"
#include "raster/raster_bytes.h"
#include "raster/trim.h"
#include "testing/posix/image_encoder.h"
#include "testing/posix/picture_corpus.h"

namespace corvane::platform {
namespace {

constexpr std::uint64_t kMax = 32'000'000;

bool IsPng(const std::string& data) { return data.rfind("\x89PNG", 0) == 0; }
bool IsJpeg(const std::string& data) { return data.rfind("\xFF\xD8", 0) == 0; }

raster::Picture WholePicture(const std::string& data) {
  raster::ImageCollector pixels;
  const Status s = IsPng(data)    ? DecodePngWithLibpng(data, kMax, pixels)
                   : IsJpeg(data) ? DecodeJpegOnOneThread(data, kMax, pixels)
                                  : MakePosixImageDecoder()->Decode(data, kMax, pixels);
  EXPECT_TRUE(s.ok()) << s.message();
  return raster::Picture(std::move(pixels).Take());
}

std::string WholeRaster(const raster::Picture& pic, const raster::RasterFormat& spec) {
  const raster::Picture p = spec.trim_bottom ? raster::TrimBottom(pic) : pic;
  const std::int64_t w = std::min<std::int64_t>({spec.max_width, p.Width(), raster::kMaxRasterWidth});
  return raster::RasterBytes(raster::ToGray(p, w), spec.dither);
}

std::string StreamedRaster(const std::string& data, const raster::RasterFormat& spec) {
  auto decoder = MakePosixImageDecoder();
  Result<raster::ConvertedPicture> r = raster::ConvertPicture(
      spec, [&](raster::PixelSink& sink) { return decoder->Decode(data, kMax, sink); });
  EXPECT_TRUE(r.ok()) << r.error().message;
  return r.ok() ? r->raster_bytes : std::string();
}

// Where two byte strings first differ; empty when they are the same.
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return {};
  const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return std::to_string(got.size()) + " bytes against " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(at.first - got.begin());
}

// Each picture converted as it streams gives the bytes of its whole
// conversion, at its own width and scaled down (with every_width, also down to
// one dot and on a paper wider than it), thresholded and dithered, cropped and
// not.
void ExpectBytesOfWholeConversions(const std::vector<testing::CorpusPicture>& pictures, bool every_width) {
  for (const testing::CorpusPicture& p : pictures) {
    const raster::Picture whole = WholePicture(p.data);
    ASSERT_EQ(whole.Width(), p.width) << p.name;
    std::vector<std::int64_t> widths = {p.width, p.width * 2 / 3};
    if (every_width) widths.insert(widths.end(), {1, 576});
    for (std::int64_t width : widths) {
      for (bool dither : {false, true}) {
        for (bool crop : {false, true}) {
          const raster::RasterFormat spec{width, dither, crop};
          EXPECT_EQ(Difference(StreamedRaster(p.data, spec), WholeRaster(whole, spec)), "")
              << p.name << ", " << width << " dots" << (dither ? ", dithered" : "")
              << (crop ? ", cropped" : "");
        }
      }
    }
  }
}

TEST(PictureStreamTest, EveryPictureGivesTheBytesOfItsWholeConversion) {
  ExpectBytesOfWholeConversions(testing::PictureCorpus(), true);
}

// Pictures large enough for the ways that only large ones take: JPEG converted
// on a second thread, PNG image data over many IDAT chunks.
std::vector<testing::CorpusPicture> LargePictures() {
  using testing::corpus_detail::Png;
  using testing::corpus_detail::Samples;
  constexpr int kW = 640, kH = 480;
  std::vector<testing::CorpusPicture> c;
  c.push_back({"jpeg rgb", testing::EncodeJpeg(kW, kH, 3, Samples(kW, kH, 3, 1, 40), 90), kW});
  c.push_back({"jpeg grey", testing::EncodeJpeg(kW, kH, 1, Samples(kW, kH, 1, 1, 41), 90), kW});
  c.push_back({"jpeg progressive", testing::EncodeJpeg(kW, kH, 3, Samples(kW, kH, 3, 1, 42), 80, true), kW});
  c.push_back({"jpeg cmyk", testing::EncodeJpeg(kW, kH, 4, Samples(kW, kH, 4, 1, 43), 90), kW});
  // Its height not a whole number of the pipe's bands.
  c.push_back(
      {"jpeg rgb, 1001 rows", testing::EncodeJpeg(300, 1001, 3, Samples(300, 1001, 3, 1, 44), 90), 300});
  std::vector<std::uint8_t> rgba = Samples(kW, kH, 4, 1, 45);
  testing::corpus_detail::VaryAlpha(rgba, 4, 1);
  c.push_back({"png rgba 8", testing::EncodePng(Png(kW, kH, 6, 8, rgba)), kW});
  for (int filter = 0; filter < 5; ++filter) {
    testing::PngSpec rgb = Png(kW, kH / 4, 2, 8, Samples(kW, kH / 4, 3, 1, 50 + filter));
    rgb.filter = filter;
    c.push_back({"png rgb 8, filter " + std::to_string(filter), testing::EncodePng(rgb), kW});
  }
  c.push_back({"receipt screenshot",
               testing::EncodePng(Png(576, 900, 6, 8, testing::corpus_detail::Screenshot(576, 900, 700, 20))),
               576});
  return c;
}

TEST(PictureStreamTest, LargePicturesGiveTheBytesOfTheirWholeConversion) {
  ExpectBytesOfWholeConversions(LargePictures(), false);
}

// A white picture w × h with one black pixel in each of the given rows
// (channels 1: grey, 3: RGB, 4: RGBA).
std::vector<std::uint8_t> WhiteWithMarks(int w, int h, const std::vector<int>& rows, int channels) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * channels, 255);
  for (int y : rows) {
    for (int c = 0; c < std::min(channels, 3); ++c)
      px[(static_cast<std::size_t>(y) * w + w / 2) * channels + c] = 0;
  }
  return px;
}

// The rows of every GS v 0 band in raster bytes, added up.
int RowCount(const std::string& bytes) {
  int rows = 0;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const int row_bytes =
        static_cast<unsigned char>(bytes[at + 4]) | static_cast<unsigned char>(bytes[at + 5]) << 8;
    const int n = static_cast<unsigned char>(bytes[at + 6]) | static_cast<unsigned char>(bytes[at + 7]) << 8;
    rows += n;
    at += 8 + static_cast<std::size_t>(row_bytes) * n;
  }
  return rows;
}

TEST(PictureStreamTest, CropKeepsNineRowsUnderTheLastMarkAndWhiteRowsCostNothingElse) {
  struct Case {
    std::vector<int> marked;
    int kept;  // rows, of 300
  } cases[] = {{{3}, 13}, {{}, 10}, {{0, 299}, 300}, {{10, 2}, 20}, {{150}, 160}, {{295}, 300}};
  for (const Case& c : cases) {
    testing::PngSpec spec;
    spec.width = 40, spec.height = 300, spec.color_type = 2, spec.bit_depth = 8;
    spec.rows = WhiteWithMarks(40, 300, c.marked, 3);
    for (bool interlaced : {false, true}) {
      spec.interlaced = interlaced;
      const std::string png = testing::EncodePng(spec);
      for (bool dither : {false, true}) {
        const raster::RasterFormat own_width{40, dither, true}, narrower{25, dither, true};
        const std::string streamed = StreamedRaster(png, own_width);
        EXPECT_EQ(RowCount(streamed), c.kept) << c.kept << (interlaced ? " interlaced" : "");
        EXPECT_EQ(Difference(streamed, WholeRaster(WholePicture(png), own_width)), "") << c.kept;
        EXPECT_EQ(Difference(StreamedRaster(png, narrower), WholeRaster(WholePicture(png), narrower)), "")
            << c.kept;
      }
    }
    // JPEG blurs a mark over its 8 × 8 block: the rows kept are its own.
    const std::string jpeg = testing::EncodeJpeg(40, 300, 1, WhiteWithMarks(40, 300, c.marked, 1), 100);
    const raster::RasterFormat spec_jpeg{40, true, true};
    EXPECT_EQ(Difference(StreamedRaster(jpeg, spec_jpeg), WholeRaster(WholePicture(jpeg), spec_jpeg)), "")
        << c.kept;
  }
}

}  // namespace
}  // namespace corvane::platform
