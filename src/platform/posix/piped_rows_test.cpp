#include "platform/posix/piped_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

// Keeps what it is given, and where it was called from.
class RecordingSink final : public raster::PixelSink {
 public:
  explicit RecordingSink(int throw_at_row = -1, bool slow = false) : throw_at_(throw_at_row), slow_(slow) {}

  void Start(int width, int height, int min_x, int min_y) override {
    start = {width, height, min_x, min_y};
    start_thread = std::this_thread::get_id();
  }
  void Row(const void* pixels, raster::PixelLayout layout) override {
    if (static_cast<int>(rows.size()) == throw_at_) throw std::runtime_error("row refused");
    const auto* p = static_cast<const std::uint8_t*>(pixels);
    rows.emplace_back(p, p + static_cast<std::size_t>(start[0]) * raster::BytesPerPixel(layout));
    layouts.push_back(layout);
    row_thread = std::this_thread::get_id();
    // Now and then behind the decoder by more than a ring.
    if (slow_ && rows.size() % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  std::vector<int> start;
  std::thread::id start_thread, row_thread;
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<raster::PixelLayout> layouts;

 private:
  int throw_at_;
  bool slow_;
};

// Row y of width pixels in layout: bytes that differ from row to row and along it.
std::vector<std::uint8_t> RowOf(int y, int width, raster::PixelLayout layout) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * raster::BytesPerPixel(layout));
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(y * 31 + i * 7 + y / 256);
  return row;
}

TEST(PipedRowsTest, TheSinkTakesEveryRowInOrderOnItsOwnThread) {
  struct Case {
    int width, rows;
    raster::PixelLayout layout;
    bool slow_sink;
  } cases[] = {
      {5, 0, raster::PixelLayout::kRgb8, false},
      {5, 1, raster::PixelLayout::kRgb8, false},
      {7, PipedRows::kBandRows - 1, raster::PixelLayout::kRgba8, false},
      {7, PipedRows::kBandRows, raster::PixelLayout::kRgba8, false},
      {3, PipedRows::kRingRows + 1, raster::PixelLayout::kRgba16, false},
      {1, 1000, raster::PixelLayout::kRgb8, false},
      // Rows of a few cache lines, not a whole number of them.
      {333, 700, raster::PixelLayout::kRgb8, false},
      {333, 700, raster::PixelLayout::kRgb8, true},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::to_string(c.width) + " × " + std::to_string(c.rows) + (c.slow_sink ? ", slow sink" : "");
    RecordingSink sink(-1, c.slow_sink);
    {
      PipedRows pipe(sink, c.width, c.rows, 2, 3, c.layout);
      EXPECT_EQ(sink.start, (std::vector<int>{c.width, c.rows, 2, 3})) << name;
      EXPECT_EQ(sink.start_thread, std::this_thread::get_id()) << name;
      for (int y = 0; y < c.rows; ++y) {
        std::vector<std::uint8_t> row = RowOf(y, c.width, c.layout);
        pipe.Put(row.data());
        row.assign(row.size(), 0xEE);  // the pipe keeps its own copy
      }
      pipe.Finish();
    }
    ASSERT_EQ(sink.rows.size(), static_cast<std::size_t>(c.rows)) << name;
    for (int y = 0; y < c.rows; ++y) {
      ASSERT_EQ(sink.rows[static_cast<std::size_t>(y)], RowOf(y, c.width, c.layout)) << name << ", row " << y;
      ASSERT_EQ(sink.layouts[static_cast<std::size_t>(y)], c.layout) << name;
    }
    if (c.rows > 0) {
      EXPECT_NE(sink.row_thread, std::this_thread::get_id()) << name;
    }
  }
}

TEST(PipedRowsTest, WhatTheSinkThrowsIsThrownByFinishAndLaterRowsAreNotItsConcern) {
  for (int throw_at : {0, 5, PipedRows::kBandRows, 300}) {
    RecordingSink sink(throw_at);
    PipedRows pipe(sink, 10, 1000, 0, 0, raster::PixelLayout::kRgb8);
    // Many more rows than the ring holds: the decoder is not held up once the sink has failed.
    for (int y = 0; y < 1000; ++y) pipe.Put(RowOf(y, 10, raster::PixelLayout::kRgb8).data());
    EXPECT_THROW(pipe.Finish(), std::runtime_error) << throw_at;
    EXPECT_EQ(sink.rows.size(), static_cast<std::size_t>(throw_at));
  }
}

TEST(PipedRowsTest, DroppedBeforeFinishItStopsWithoutTheRowsLeft) {
  RecordingSink sink(-1, true);
  {
    PipedRows pipe(sink, 10, 1000, 0, 0, raster::PixelLayout::kRgb8);
    for (int y = 0; y < 500; ++y) pipe.Put(RowOf(y, 10, raster::PixelLayout::kRgb8).data());
  }
  // The rows it took came in order; those still in the ring or not published are dropped.
  ASSERT_LE(sink.rows.size(), 500u);
  EXPECT_GE(sink.rows.size(), 500u - PipedRows::kRingRows);
  for (std::size_t y = 0; y < sink.rows.size(); ++y) {
    ASSERT_EQ(sink.rows[y], RowOf(static_cast<int>(y), 10, raster::PixelLayout::kRgb8)) << y;
  }
}

}  // namespace
}  // namespace corvane::platform
