// The picture codecs behind the Linux image decoder, one per format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/image_decoder.h"

namespace corvane::platform {

// Each decodes one picture into premultiplied 16-bit RGBA, refusing one of more
// than max_pixels pixels from its header, before any pixel is decoded.
Result<raster::DecodedImage> DecodePng(std::string_view data, std::uint64_t max_pixels);
Result<raster::DecodedImage> DecodeJpeg(std::string_view data, std::uint64_t max_pixels);
// The first frame, drawn at its place on the logical screen, which is otherwise
// transparent (as browsers show it); the screen grows to hold a larger frame.
Result<raster::DecodedImage> DecodeGif(std::string_view data, std::uint64_t max_pixels);

// Sizes image for width × height pixels. REQUIRES: CheckPixelCount passed.
void AllocatePixels(raster::DecodedImage& image, int width, int height);

// Whether every value of row y is 65535 (opaque white).
bool RowOpaqueWhite(const raster::DecodedImage& image, int y);

}  // namespace corvane::platform
