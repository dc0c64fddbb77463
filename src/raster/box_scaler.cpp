/*
 * Averages boxes of source samples into output rows. The constructor fixes each column's box; Add
 * then sums source rows with Accumulate and, once End is reached, takes the row from Mean, which
 * clears the sums for the next box.
 */
#include "raster/box_scaler.h"

#include <algorithm>

namespace corvane::raster {

BoxScaler::BoxScaler(std::int64_t source_width, std::int64_t source_height, std::int64_t width)
    : source_width_(source_width),
      source_height_(source_height),
      width_(width),
      height_(std::max<std::int64_t>(width * source_height / source_width, 1)),
      x0_(static_cast<std::size_t>(width)),
      x1_(static_cast<std::size_t>(width)),
      acc_(static_cast<std::size_t>(width), 0.0f),
      out_(static_cast<std::size_t>(width)) {
  for (std::int64_t x = 0; x < width_; ++x) {
    // 10 columns to 4 give boxes 0-2, 2-5, 5-7 and 7-10, ends exclusive; the + 1 below keeps a box
    // from being empty when enlarging.
    x0_[x] = x * source_width_ / width_;
    x1_[x] = std::max((x + 1) * source_width_ / width_, x0_[x] + 1);
  }
}

std::int64_t BoxScaler::End(std::int64_t y) const {
  return std::max((y + 1) * source_height_ / height_, First(y) + 1);
}

void BoxScaler::Accumulate(const float* row) {
  for (std::int64_t x = 0; x < width_; ++x) {
    float s = acc_[x];
    for (std::int64_t sx = x0_[x]; sx < x1_[x]; ++sx) s += row[sx];
    acc_[x] = s;
  }
}

const float* BoxScaler::Mean() {
  const std::int64_t rows = End(y_) - First(y_);
  for (std::int64_t x = 0; x < width_; ++x) {
    out_[x] = acc_[x] / static_cast<float>(rows * (x1_[x] - x0_[x]));
    acc_[x] = 0.0f;
  }
  // Points into out_, which the next call overwrites.
  return out_.data();
}

}  // namespace corvane::raster
