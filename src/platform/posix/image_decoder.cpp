#include "platform/posix/image_decoder.h"

#include <new>

#include "platform/posix/image_codecs.h"

namespace corvane::platform {

void AllocatePixels(raster::DecodedImage& image, int width, int height) {
  image.width = width;
  image.height = height;
  image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

bool RowOpaqueWhite(const raster::DecodedImage& image, int y) {
  const std::size_t n = static_cast<std::size_t>(image.width) * 4;
  const std::uint16_t* p = image.rgba.data() + static_cast<std::size_t>(y) * n;
  unsigned all = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) all &= p[i];
  return all == 0xFFFF;
}

namespace {

bool StartsWith(std::string_view data, std::string_view magic) {
  return data.substr(0, magic.size()) == magic;
}

class PosixImageDecoder final : public ImageDecoder {
 public:
  Result<raster::DecodedImage> Decode(std::string_view data, std::uint64_t max_pixels) override {
    try {
      if (StartsWith(data, "\x89PNG\r\n\x1a\n")) return DecodePng(data, max_pixels);
      if (StartsWith(data, "\xFF\xD8")) return DecodeJpeg(data, max_pixels);
      if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) return DecodeGif(data, max_pixels);
    } catch (const std::bad_alloc&) {
      return MakeError("imagen: no hay memoria para decodificarla");
    }
    return MakeError("imagen: formato desconocido (se admiten PNG, JPEG y GIF)");
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> MakePosixImageDecoder() { return std::make_unique<PosixImageDecoder>(); }

}  // namespace corvane::platform
