#include "escpos/decode_image.h"

namespace corvane::escpos {

Result<raster::Picture> DecodeImage(platform::ImageDecoder* decoder, std::string_view data) {
  if (decoder == nullptr) return MakeError("imagen: este sistema no tiene decodificador de imágenes");
  Result<raster::DecodedImage> img = decoder->Decode(data, kMaxPicturePixels);
  if (!img.ok()) return img.error();
  return raster::Picture(std::move(img).value());
}

}  // namespace corvane::escpos
