/*
 * Runs the decoder inside the converter, which hands it the sink for its pixels, and charges the
 * budget once the conversion has succeeded.
 */
#include "escpos/picture_raster_bytes.h"

#include <algorithm>

#include "raster/picture_converter.h"

namespace corvane::escpos {

Result<std::string> PictureRasterBytes(platform::ImageDecoder& decoder, std::string_view data,
                                       PixelBudget& budget, const raster::RasterFormat& format) {
  // With less left in the budget than kMaxPicturePixels, the decoder gets the smaller number as
  // its cap.
  const std::uint64_t max_pixels = std::min(kMaxPicturePixels, budget.left());
  Result<raster::ConvertedPicture> pic = raster::ConvertPicture(
      format, [&](raster::PixelSink& sink) { return decoder.Decode(data, max_pixels, sink); });
  if (!pic.ok()) return pic.error();
  // The whole picture counts, whatever the crop leaves of it.
  budget.Spend(static_cast<std::uint64_t>(std::max(pic->width, 0)) *
               static_cast<std::uint64_t>(std::max(pic->height, 0)));
  return std::move(pic->raster_bytes);
}

}  // namespace corvane::escpos
