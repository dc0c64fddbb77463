// Decoding PNG, JPEG and GIF pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "raster/pixel_sink.h"
#include "util/result.h"

namespace corvane::platform {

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
  // Decodes a PNG, JPEG or GIF (first frame), recognised by its signature,
  // handing its size and then its rows to sink as they are decoded, in the
  // layout that holds the file's samples whole (8-bit files stay 8-bit).
  // Pictures of more than max_pixels pixels are refused from their header,
  // before the sink hears of them. On failure the sink may have had some rows.
  virtual Status Decode(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) = 0;
};

}  // namespace corvane::platform
