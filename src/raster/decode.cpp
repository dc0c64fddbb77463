#include "raster/decode.h"

namespace corvane::raster {

Result<Picture> DecodeImage(platform::ImageDecoder* decoder, std::string_view data) {
  if (decoder == nullptr) return MakeError("imagen: este sistema no tiene decodificador de imágenes");
  Result<platform::DecodedImage> img = decoder->Decode(data, kMaxPicturePixels);
  if (!img.ok()) return img.error();
  return Picture(std::move(img).value());
}

}  // namespace corvane::raster
