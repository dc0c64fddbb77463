// Decoding PNG, JPEG and GIF pictures.
#pragma once

#include <cstdint>
#include <string_view>

#include "raster/decoded_image.h"
#include "util/result.h"

namespace corvane::platform {

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Decodes a PNG, JPEG or GIF (first frame), recognised by its signature.
  // Pictures of more than max_pixels pixels are refused from their header.
  virtual Result<raster::DecodedImage> Decode(std::string_view data, std::uint64_t max_pixels) = 0;
};

}  // namespace corvane::platform
