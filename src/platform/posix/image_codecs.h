// The picture codecs behind the Linux image decoder, one per format.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/image_decoder.h"

namespace corvane::platform {

// Each decodes one picture into sink (see ImageDecoder::Decode), refusing one
// of more than max_pixels pixels from its header, before any pixel is decoded.
Status DecodePng(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink);
Status DecodeJpeg(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink);
// As DecodeJpeg, but handing every row to sink on this thread, as DecodeJpeg
// does for small pictures only (it converts large ones on a second thread
// while it decodes, see PipedRows): the plain way, for tests that compare.
Status DecodeJpegOnOneThread(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink);
// Every kind of PNG through libpng.
Status DecodePngWithLibpng(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink);
// The PNG that browsers and most programs write, 8-bit RGB or RGBA, not
// interlaced, without tRNS, read with zlib and unfiltered here (libpng's
// unfiltering takes as long as inflating). Gives nothing for any other PNG,
// nor for one with a damaged or unexpected chunk before its image data: libpng
// reads those, and says what is wrong with them.
std::optional<Status> DecodePlainPng(std::string_view data, std::uint64_t max_pixels,
                                     raster::PixelSink& sink);
// The first frame, as its own rectangle at its place on the logical screen.
Status DecodeGif(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink);

}  // namespace corvane::platform
