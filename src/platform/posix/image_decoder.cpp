/*
 * Chooses a codec by the first bytes of the data and hands it the pixel bound and the sink. Data
 * that matches no signature is refused with an error, and running out of memory inside a codec
 * becomes one too instead of an exception.
 */
#include "platform/posix/image_decoder.h"

#include <new>

#include "platform/posix/image_codecs.h"

namespace corvane::platform {

namespace {

// substr stops at the end of data, so data shorter than magic compares unequal.
bool StartsWith(std::string_view data, std::string_view magic) {
  return data.substr(0, magic.size()) == magic;
}

class PosixImageDecoder final : public ImageDecoder {
 public:
  Status Decode(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) override {
    try {
      if (StartsWith(data, "\x89PNG\r\n\x1a\n")) return DecodePng(data, max_pixels, sink);
      if (StartsWith(data, "\xFF\xD8")) return DecodeJpeg(data, max_pixels, sink);
      if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) return DecodeGif(data, max_pixels, sink);
    } catch (const std::bad_alloc&) {
      return MakeError("imagen: no hay memoria para decodificarla");
    }
    return MakeError("imagen: formato desconocido (se admiten PNG, JPEG y GIF)");
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> MakePosixImageDecoder() { return std::make_unique<PosixImageDecoder>(); }

}  // namespace corvane::platform
