// Grey pictures to ESC/POS raster bit images.
#pragma once

#include <memory>
#include <string>

#include "raster/gray.h"

namespace corvane::raster {

// Rows printed by one GS v 0 command.
inline constexpr int kBandRows = 128;
// The widest row GS v 0 can describe: its byte count is a two-byte field.
inline constexpr int kMaxRasterWidth = 65535 * 8;

class Diffuser;

// Grey rows to GS v 0 commands as they come, top to bottom: black and white by
// a fixed threshold (below 160 is black) or by Floyd-Steinberg error diffusion
// (below 128 is black, every row left to right). Each row's bits depend only on
// the rows above it, so the rows kept may be fewer than the rows given.
class RasterBytesWriter {
 public:
  // REQUIRES: 1 <= width <= kMaxRasterWidth, max_rows >= 1.
  RasterBytesWriter(int width, int max_rows, bool dither);
  ~RasterBytesWriter();
  RasterBytesWriter(const RasterBytesWriter&) = delete;
  RasterBytesWriter& operator=(const RasterBytesWriter&) = delete;

  // The next row: width grey levels, 0 black to 255 white. REQUIRES: fewer
  // than max_rows rows given so far.
  void Add(const float* grey);
  int rows() const { return rows_; }

  // The commands for the first `rows` rows, in bands of at most 128.
  // REQUIRES: 1 <= rows <= this->rows().
  std::string Finish(int rows) &&;

 private:
  int width_;
  int row_bytes_;
  std::string out_;  // every row's bytes where the bands' headers leave room
  std::unique_ptr<Diffuser> diffuser_;
  int rows_ = 0;
};

// Turns the grey picture into black and white, by a fixed threshold (below 160
// is black) or by Floyd-Steinberg error diffusion (below 128 is black, every row
// left to right), and writes it as GS v 0 commands of at most 128 rows each.
// REQUIRES: 1 <= g.w <= kMaxRasterWidth, g.h >= 1, g.pix holds w * h samples.
std::string RasterBytes(const GrayImg& g, bool dither);

}  // namespace corvane::raster
