// How a picture is to be printed.
#pragma once

#include <cstdint>

namespace corvane::raster {

struct RasterFormat {
  // The widest the picture may print, in dots (at least 1); it never prints
  // wider than itself, and is scaled down in proportion when wider.
  std::int64_t max_width = 1;
  // Error diffusion instead of the fixed threshold.
  bool dither = false;
  // Crop the blank bottom first, as screenshots are (see TrimBottom).
  bool trim_bottom = false;
};

}  // namespace corvane::raster
