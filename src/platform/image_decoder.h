// Decoding PNG, JPEG and GIF pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

// A decoded picture: width × height pixels, row by row, four 16-bit channels
// each (R, G, B, A), colour premultiplied by alpha, with its top left corner
// at (min_x, min_y): (0, 0) but for a GIF frame placed inside its screen.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> rgba;
  // The rows from this one down are opaque white (every channel 65535), as the
  // bottom of a tall screenshot is; -1 when the decoder did not look. Noted
  // while each row is in cache, it spares cropping from reading them again.
  int opaque_white_from = -1;
  // The top left corner (last, so that {width, height, rgba} still builds one).
  int min_x = 0;
  int min_y = 0;
};

// Fails when width × height is above max_pixels; every decoder asks this from
// the picture's header, before any pixel is decoded.
inline Status CheckPixelCount(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels) {
  // Both come from 32-bit header fields, so the product cannot overflow.
  if (width * height > max_pixels) {
    return MakeError("imagen demasiado grande: " + std::to_string(width) + "x" + std::to_string(height) +
                     " píxeles (máximo " + std::to_string(max_pixels) + ")");
  }
  return Status::Ok();
}

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Decodes a PNG, JPEG or GIF (first frame), recognised by its signature.
  // Pictures of more than max_pixels pixels are refused from their header.
  virtual Result<DecodedImage> Decode(std::string_view data, std::uint64_t max_pixels) = 0;
};

}  // namespace corvane::platform
