/*
 * Decodes a picture whole into memory, allowing the decoder the smaller of the per-picture bound
 * and what the budget has left.
 */
#include "escpos/decode_image.h"

#include <algorithm>

#include "raster/decoded_image.h"

namespace corvane::escpos {

Result<raster::Picture> DecodeImage(platform::ImageDecoder& decoder, std::string_view data) {
  PixelBudget one_picture(kMaxPicturePixels);
  return DecodeImage(decoder, data, one_picture);
}

Result<raster::Picture> DecodeImage(platform::ImageDecoder& decoder, std::string_view data,
                                    PixelBudget& budget) {
  raster::ImageCollector collector;
  if (Status s = decoder.Decode(data, std::min(kMaxPicturePixels, budget.left()), collector); !s.ok()) {
    return s.error();
  }
  raster::DecodedImage img = std::move(collector).Take();
  // Runs only after a successful decode, so a refused picture costs nothing, and before img is
  // moved from.
  budget.Spend(static_cast<std::uint64_t>(img.width) * static_cast<std::uint64_t>(img.height));
  return raster::Picture(std::move(img));
}

}  // namespace corvane::escpos
