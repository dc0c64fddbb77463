// Box-average scaling of grey rows as they come, top to bottom.
#pragma once

#include <cstdint>
#include <vector>

namespace corvane::raster {

// Scales a picture of source_width × source_height grey samples to width
// columns and height in proportion (at least 1 row): each sample is the mean
// of its box of source samples, summed rows outer, columns inner, in float.
// Rows are given one at a time; only one output row is held.
class BoxScaler {
 public:
  // REQUIRES: every size is at least 1.
  BoxScaler(std::int64_t source_width, std::int64_t source_height, std::int64_t width);

  std::int64_t height() const { return height_; }

  // Adds the next source row (source_width samples) and calls emit(row) for
  // every output row (width samples) it completes, in order.
  template <typename Emit>
  void Add(const float* row, Emit&& emit) {
    while (y_ < height_ && First(y_) <= source_y_) {
      Accumulate(row);
      if (source_y_ + 1 < End(y_)) break;
      emit(static_cast<const float*>(Mean()));
      ++y_;
    }
    ++source_y_;
  }

 private:
  std::int64_t First(std::int64_t y) const { return y * source_height_ / height_; }
  std::int64_t End(std::int64_t y) const;
  void Accumulate(const float* row);
  // The finished row's means; the sums start again from zero.
  const float* Mean();

  std::int64_t source_width_, source_height_, width_, height_;
  std::vector<std::int64_t> x0_, x1_;  // each column's box
  std::vector<float> acc_, out_;
  std::int64_t y_ = 0;         // the output row being summed
  std::int64_t source_y_ = 0;  // the next source row
};

}  // namespace corvane::raster
