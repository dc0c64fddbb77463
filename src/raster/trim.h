// Cropping the blank bottom of tall screenshots.
#pragma once

#include "raster/picture.h"

namespace corvane::raster {

// A row is blank when every pixel's grey level is 250 or more.
inline constexpr float kBlankGray = 250.0f;
// Rows kept under the last row that is not blank.
inline constexpr int kTrimMargin = 10;

// The picture without its blank bottom: the view down to 9 rows below its last
// non-blank row, or, when every row is blank, its top 10 rows. Rows are looked at
// from the bottom up, so a mostly blank picture costs little.
Picture TrimBottom(const Picture& pic);

}  // namespace corvane::raster
