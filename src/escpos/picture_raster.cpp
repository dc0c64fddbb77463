/*
 * Decodes a picture within the pixel budget, trims its bottom if asked, and turns it to grey and
 * then to raster bytes.
 */
#include "escpos/picture_raster.h"

#include <algorithm>

#include "raster/gray.h"
#include "raster/raster_bytes.h"
#include "raster/trim.h"

namespace corvane::escpos {

Result<std::string> PictureRaster(platform::ImageDecoder* decoder, std::string_view data, PixelBudget& budget,
                                  const raster::RasterSpec& spec) {
  Result<raster::Picture> pic = DecodeImage(decoder, data, budget);
  if (!pic.ok()) return pic.error();
  const raster::Picture p = spec.trim_bottom ? raster::TrimBottom(pic.value()) : pic.value();
  // The smallest limit wins: 600 wide with max_width 320 gives 320, while 8 stays 8.
  const std::int64_t w = std::min<std::int64_t>({spec.max_width, p.Width(), raster::kMaxRasterWidth});
  return raster::RasterBytes(raster::ToGray(p, w), spec.dither);
}

}  // namespace corvane::escpos
