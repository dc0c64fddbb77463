// Fuzzes picture decoding and everything done with a decoded picture.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/posix/image_decoder.h"
#include "raster/gray.h"
#include "raster/raster_bytes.h"
#include "raster/trim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* decoder = corvane::platform::MakePosixImageDecoder().release();
  // A smaller bound than the agent's keeps each run quick; the bound's code
  // is the same.
  constexpr std::uint64_t kMaxPixels = 1 << 20;
  corvane::Result<corvane::raster::DecodedImage> img =
      decoder->Decode(std::string_view(reinterpret_cast<const char*>(data), size), kMaxPixels);
  if (!img.ok()) return 0;
  const auto& d = img.value();
  if (d.width < 0 || d.height < 0 || static_cast<std::uint64_t>(d.width) * d.height > kMaxPixels ||
      d.rgba.size() != static_cast<std::size_t>(d.width) * d.height * 4) {
    std::abort();
  }
  for (std::size_t i = 0; i < d.rgba.size(); i += 4) {
    if (d.rgba[i] > d.rgba[i + 3] || d.rgba[i + 1] > d.rgba[i + 3] || d.rgba[i + 2] > d.rgba[i + 3]) {
      std::abort();  // not premultiplied
    }
  }
  corvane::raster::Picture noted(d);
  corvane::raster::Picture plain(0, 0, d.width, d.height, d.rgba);
  // The decoder's note of white rows must never change the crop.
  if (corvane::raster::TrimBottom(noted).Height() != corvane::raster::TrimBottom(plain).Height())
    std::abort();
  for (std::int64_t width : {std::int64_t{0}, std::int64_t{37}}) {
    corvane::raster::GrayImg g = corvane::raster::ToGray(noted, width > d.width ? d.width : width);
    (void)corvane::raster::RasterBytes(g, false);
    (void)corvane::raster::RasterBytes(g, true);
  }
  return 0;
}
