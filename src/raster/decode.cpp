/*
 * Decodes a picture under a pixel limit and wraps it as a Picture; without a caller's budget, a
 * fresh one for a single picture is used.
 */
#include "raster/decode.h"

#include <algorithm>

namespace corvane::raster {

Result<Picture> DecodeImage(platform::ImageDecoder* decoder, std::string_view data) {
  PixelBudget one_picture(kMaxPicturePixels);
  return DecodeImage(decoder, data, one_picture);
}

Result<Picture> DecodeImage(platform::ImageDecoder* decoder, std::string_view data, PixelBudget& budget) {
  if (decoder == nullptr) return MakeError("imagen: este sistema no tiene decodificador de imágenes");
  Result<platform::DecodedImage> img = decoder->Decode(data, std::min(kMaxPicturePixels, budget.left()));
  if (!img.ok()) return img.error();
  // Only a successful decode is charged, with the product taken in 64 bits so that it cannot
  // overflow int.
  budget.Spend(static_cast<std::uint64_t>(img->width) * static_cast<std::uint64_t>(img->height));
  return Picture(std::move(img).value());
}

}  // namespace corvane::raster
