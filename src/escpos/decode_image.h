// Reading encoded pictures (PNG, JPEG, GIF).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/image_decoder.h"
#include "raster/picture.h"
#include "util/result.h"

namespace corvane::escpos {

// The largest picture decoded, in pixels (8000 × 4000, or a 4096-dot screenshot
// 6000 rows tall, fit). Decoded pixels take 8 bytes each, so one picture holds at
// most 256 MB; a larger one is refused from its header before any pixel is read.
inline constexpr std::uint64_t kMaxPicturePixels = 32'000'000;

// Decodes a PNG, JPEG or GIF (its first frame), recognised by its signature.
// Fails for other data, damaged data, pictures over kMaxPicturePixels, and when
// no decoder is given (a platform without one).
Result<raster::Picture> DecodeImage(platform::ImageDecoder* decoder, std::string_view data);

}  // namespace corvane::escpos
