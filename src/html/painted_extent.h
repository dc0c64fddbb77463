// How far down a page paints, so that a screenshot can stop where the white
// rest of the window begins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/image_decoder.h"
#include "raster/raster_format.h"
#include "util/json.h"

namespace corvane::html {

// Rows kept under the lowest box of a page: room for what paints a little
// outside its box (glyphs, strokes), and every one of them must come out white.
inline constexpr int kWhiteMargin = 128;

// A script, run in a world of its own beside the page's (so that the page
// cannot change what it sees), that answers the lowest window row any box or
// text of the page reaches, or -1 when something may paint further down than
// its box says: fixed and sticky boxes, shadows, filters, outlines, reflections,
// border images, offset underlines, generated content, trees hidden in shadow
// roots or custom elements, and a window background other than plain white.
extern const char kPaintedBottomScript[];

// The rows of a window window_height tall to take a screenshot of, given the
// script's answer: the painted bottom and kWhiteMargin rows under it, or the
// whole window when the answer is -1 or unreadable.
int RowsToCapture(const Json& answer, int window_height);

// What one decode of a screenshot tells.
struct WhiteBottom {
  int rows = 0;  // opaque white rows at the bottom; 0 when the picture cannot be decoded
  // Its raster bytes (escpos::PictureRasterBytes), when a format was asked
  // for and the picture could be decoded.
  std::optional<std::string> raster_bytes;
};

// How many rows at the bottom of the picture png are opaque white and, with a
// format, its raster bytes in that format, from one decode.
WhiteBottom CheckWhiteBottom(platform::ImageDecoder& decoder, std::string_view png,
                             const raster::RasterFormat* format = nullptr);

}  // namespace corvane::html
