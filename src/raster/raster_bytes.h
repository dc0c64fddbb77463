// Grey pictures to ESC/POS raster bit images.
#pragma once

#include <string>

#include "raster/gray.h"

namespace corvane::raster {

// Rows printed by one GS v 0 command.
inline constexpr int kBandRows = 128;
// The widest row GS v 0 can describe: its byte count is a two-byte field.
inline constexpr int kMaxRasterWidth = 65535 * 8;

// Turns the grey picture into black and white, by a fixed threshold (below 160
// is black) or by Floyd-Steinberg error diffusion (below 128 is black, every row
// left to right), and writes it as GS v 0 commands of at most 128 rows each.
// REQUIRES: 1 <= g.w <= kMaxRasterWidth, g.h >= 1, g.pix holds w * h samples.
std::string RasterBytes(const GrayImg& g, bool dither);

}  // namespace corvane::raster
