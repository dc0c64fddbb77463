// Fuzzes picture decoding and both ways of printing a decoded picture: kept
// whole, and converted a few rows at a time, which must give the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/image_codecs.h"
#include "platform/posix/image_decoder.h"
#include "raster/decoded_image.h"
#include "raster/gray.h"
#include "raster/picture.h"
#include "raster/picture_converter.h"
#include "raster/raster_bytes.h"
#include "raster/raster_format.h"
#include "raster/trim.h"

namespace {

// The whole picture's raster bytes, cropped or not, at most width dots wide.
std::string WholePicture(const corvane::raster::Picture& pic, std::int64_t width, bool dither, bool trim) {
  const corvane::raster::Picture p = trim ? corvane::raster::TrimBottom(pic) : pic;
  return corvane::raster::RasterBytes(corvane::raster::ToGray(p, std::min<std::int64_t>(width, p.Width())),
                                      dither);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* decoder = corvane::platform::MakePosixImageDecoder().release();
  // A smaller bound than the agent's keeps each run quick; the bound's code
  // is the same.
  constexpr std::uint64_t kMaxPixels = 1 << 20;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  corvane::raster::ImageCollector collector;
  if (!decoder->Decode(bytes, kMaxPixels, collector).ok()) return 0;
  const corvane::raster::DecodedImage d = std::move(collector).Take();
  if (d.width < 0 || d.height < 0 || static_cast<std::uint64_t>(d.width) * d.height > kMaxPixels ||
      d.rgba.size() != static_cast<std::size_t>(d.width) * d.height * 4) {
    std::abort();
  }
  for (std::size_t i = 0; i < d.rgba.size(); i += 4) {
    if (d.rgba[i] > d.rgba[i + 3] || d.rgba[i + 1] > d.rgba[i + 3] || d.rgba[i + 2] > d.rgba[i + 3]) {
      std::abort();  // not premultiplied
    }
  }
  // A PNG the faster reader read has the pixels libpng gives it, when libpng
  // reads it too (libpng also checks zlib's checksum, which the reader leaves
  // to the chunks' CRCs).
  corvane::raster::ImageCollector by_libpng;
  if (bytes.substr(0, 4) == "\x89PNG" &&
      corvane::platform::DecodePngWithLibpng(bytes, kMaxPixels, by_libpng).ok() &&
      std::move(by_libpng).Take().rgba != d.rgba) {
    std::abort();
  }
  const corvane::raster::Picture pic(d);
  for (std::int64_t width : {std::int64_t{576}, std::int64_t{37}}) {
    for (bool trim : {false, true}) {
      const bool dither = width == 37;
      corvane::Result<corvane::raster::ConvertedPicture> streamed = corvane::raster::ConvertPicture(
          corvane::raster::RasterFormat{width, dither, trim},
          [&](corvane::raster::PixelSink& sink) { return decoder->Decode(bytes, kMaxPixels, sink); });
      if (!streamed.ok()) std::abort();  // it decoded a moment ago
      if (streamed->raster_bytes != WholePicture(pic, width, dither, trim)) std::abort();
    }
  }
  return 0;
}
