// Drawn receipts as PNG files: one bit a dot, black on white.
#pragma once

#include <string>

#include "receipt/receipt_drawing.h"
#include "util/result.h"

namespace corvane::receipt {

// The picture as a 1-bit greyscale PNG; an empty picture is an error.
Result<std::string> EncodePng(const Picture& picture);

}  // namespace corvane::receipt
