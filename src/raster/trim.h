// Cropping the blank bottom of tall screenshots.
#pragma once

#include "raster/picture.h"

namespace corvane::raster {

// A row is blank when every pixel's grey level is 250 or more.
inline constexpr float kBlankGray = 250.0f;
// Where the kept picture ends, counted from the top of its last row that is
// not blank: that row and the 9 rows under it are kept.
inline constexpr int kTrimMargin = 10;

// The picture without its blank bottom: the view down to 9 rows below its last
// non-blank row, or, when every row is blank, its top 10 rows. Rows are looked at
// from the bottom up, so a mostly blank picture costs little.
Picture TrimBottom(const Picture& pic);

}  // namespace corvane::raster
