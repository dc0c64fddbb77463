#include "platform/posix/piped_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::platform {
namespace {

// Spins until ready() holds, yielding the processor between looks.
template <typename Ready>
void Await(Ready ready) {
  for (int spins = 0; !ready(); ++spins) {
    if (spins % 16 == 15) {
      std::this_thread::yield();
    } else {
#if defined(__SSE2__)
      _mm_pause();
#endif
    }
  }
}

// n bytes from one row to another, the target written past this processor's
// cache where it can be. REQUIRES: to is aligned to 16 bytes.
void StreamCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
#endif
  std::memcpy(to + i, from + i, n - i);
}

// The streaming stores before it are seen by every processor before the
// stores after it.
void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

void PipedRows::AlignedDelete::operator()(std::uint8_t* p) const {
  ::operator delete[](p, std::align_val_t{kCacheLine});
}

PipedRows::PipedRows(raster::PixelSink& sink, int width, int height, int min_x, int min_y,
                     raster::PixelLayout layout)
    : sink_(sink),
      layout_(layout),
      row_bytes_(static_cast<std::size_t>(width) * raster::BytesPerPixel(layout)),
      stride_((row_bytes_ + kCacheLine - 1) / kCacheLine * kCacheLine),
      ring_(static_cast<std::uint8_t*>(::operator new[](stride_* kRingRows, std::align_val_t{kCacheLine}))) {
  sink_.Start(width, height, min_x, min_y);
  thread_ = std::thread([this] { Run(); });
}

PipedRows::~PipedRows() {
  stop_.store(true);
  thread_.join();
}

std::uint8_t* PipedRows::RingRow(std::int64_t y) const {
  return ring_.get() + static_cast<std::size_t>(y % kRingRows) * stride_;
}

void PipedRows::Put(const void* row) {
  // After a failure nothing reads the ring: its rows are written over.
  if (put_ - taken_seen_ >= kRingRows) {
    Await([&] {
      taken_seen_ = failed_.load() ? put_ : taken_.load(std::memory_order_acquire);
      return put_ - taken_seen_ < kRingRows;
    });
  }
  StreamCopy(RingRow(put_), static_cast<const std::uint8_t*>(row), row_bytes_);
  if (++put_ % kBandRows == 0) {
    StreamFence();
    published_.store(put_, std::memory_order_release);
  }
}

void PipedRows::Finish() {
  StreamFence();
  published_.store(put_, std::memory_order_release);
  done_.store(true);
  Await([&] { return taken_.load(std::memory_order_acquire) == put_ || failed_.load(); });
  if (failed_.load()) std::rethrow_exception(failure_);
}

void PipedRows::Run() {
  for (;;) {
    const std::int64_t taken = taken_.load(std::memory_order_relaxed);
    std::int64_t published = 0;
    // done_ is read before published_: once it is set, published_ counts every row.
    Await([&] {
      const bool done = done_.load();
      published = published_.load(std::memory_order_acquire);
      return stop_.load() || done || taken < published;
    });
    if (stop_.load() || taken == published) return;
    // A band at most, so that the decoder may write over it as soon as it is taken.
    const std::int64_t end = std::min(published, taken + kBandRows);
    if (!Take(taken, end)) return;
    taken_.store(end, std::memory_order_release);
  }
}

bool PipedRows::Take(std::int64_t first, std::int64_t end) {
  try {
    for (std::int64_t y = first; y < end; ++y) sink_.Row(RingRow(y), layout_);
    return true;
  } catch (...) {
    failure_ = std::current_exception();
    failed_.store(true);
    return false;
  }
}

}  // namespace corvane::platform
