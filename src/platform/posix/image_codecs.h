// The picture codecs behind the Linux image decoder, one per format.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/image_decoder.h"

namespace corvane::platform {

// Each decodes one picture into sink (see ImageDecoder::Decode), refusing one
// of more than max_pixels pixels from its header, before any pixel is decoded.
Status DecodePng(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink);
Status DecodeJpeg(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink);
// The first frame, as its own rectangle at its place on the logical screen.
Status DecodeGif(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink);

}  // namespace corvane::platform
