// A decoder's rows handed to their sink on a thread of the sink's own, so that
// decoding the next rows and converting the last ones overlap.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

#include "raster/pixel_sink.h"

namespace corvane::platform {

// The rows pass through a ring of kRingRows rows, published to the sink's
// thread a band of kBandRows at a time; the decoder waits only when the sink
// is a whole ring behind. The sink sees the calls it would see from the
// decoder itself, in the same order: Start (on the decoder's thread, before
// the sink's thread starts), then every row put.
//
// Each side waits for the other by spinning and yielding, never by sleeping
// on a futex: waking a sleeping thread costs an interrupt to its processor,
// which on a virtual machine takes about as long as converting a band. Rows
// are copied into the ring past the decoder's cache (streaming stores): a line
// that the other thread has read would otherwise have to be taken back from
// its cache before the decoder could write it again.
class PipedRows {
 public:
  static constexpr int kBandRows = 16;
  static constexpr int kRingRows = 4 * kBandRows;
  static constexpr std::size_t kCacheLine = 64;

  // Calls sink.Start(width, height, min_x, min_y), then starts the sink's
  // thread. Rows are width pixels laid out as layout says.
  PipedRows(raster::PixelSink& sink, int width, int height, int min_x, int min_y, raster::PixelLayout layout);
  // Stops the sink's thread; rows not yet taken are dropped.
  ~PipedRows();
  PipedRows(const PipedRows&) = delete;
  PipedRows& operator=(const PipedRows&) = delete;

  // The next row: copied, so that its memory may be reused once this returns.
  void Put(const void* row);
  // Waits until the sink has taken every row put; rethrows, on this thread,
  // what the sink threw (it takes no row after that).
  void Finish();

 private:
  struct AlignedDelete {
    void operator()(std::uint8_t* p) const;
  };

  std::uint8_t* RingRow(std::int64_t y) const;
  // The sink's thread: takes the rows published, a band at a time.
  void Run();
  // Hands rows [first, end) to the sink; false when it threw.
  bool Take(std::int64_t first, std::int64_t end);

  raster::PixelSink& sink_;
  const raster::PixelLayout layout_;
  const std::size_t row_bytes_;
  const std::size_t stride_;  // row_bytes_ rounded up to whole cache lines
  std::unique_ptr<std::uint8_t[], AlignedDelete> ring_;
  // Rows counted from the first. Each side's counters have a cache line of
  // their own: the other side looking at its line while it writes its own
  // would take the line back and forth between their caches.
  // The decoder's: the rows put, and taken_ when it last looked.
  alignas(kCacheLine) std::int64_t put_ = 0;
  std::int64_t taken_seen_ = 0;
  alignas(kCacheLine) std::atomic<std::int64_t> published_{0};  // rows the sink may take
  std::atomic<bool> done_{false};                               // every row is published
  std::atomic<bool> stop_{false};                               // the sink's thread is to end now
  alignas(kCacheLine) std::atomic<std::int64_t> taken_{0};      // rows the sink has taken
  std::atomic<bool> failed_{false};                             // the sink threw failure_
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace corvane::platform
