// How far down a page paints, so that a screenshot can stop where the white
// rest of the window begins.
#pragma once

#include <string>
#include <string_view>

#include "platform/image_decoder.h"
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

// How many rows at the bottom of the picture png are opaque white; 0 when it
// cannot be decoded.
int WhiteRowsAtBottom(platform::ImageDecoder& decoder, std::string_view png);

}  // namespace corvane::html
