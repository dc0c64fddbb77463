#include "raster/raster_bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace corvane::raster {
namespace {

constexpr float kThreshold = 160.0f;
constexpr float kDitherThreshold = 128.0f;

// Where row y's bytes start in the output: after the headers of its band and
// of the bands before it, and the rows above it.
std::size_t RowOffset(int y, int row_bytes) {
  return static_cast<std::size_t>(y / kBandRows + 1) * 8 + static_cast<std::size_t>(y) * row_bytes;
}

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// Eight samples to one byte, the first in bit 7: black below the threshold.
inline char Threshold8(const float* s) {
  F4 a, b;
  std::memcpy(&a, s, sizeof a);
  std::memcpy(&b, s + 4, sizeof b);
  const F4 t = F4{} + kThreshold;
  I4 bits = ((a < t) & I4{0x80, 0x40, 0x20, 0x10}) | ((b < t) & I4{0x08, 0x04, 0x02, 0x01});
  bits |= __builtin_shufflevector(bits, bits, 2, 3, 0, 1);
  bits |= __builtin_shufflevector(bits, bits, 1, 0, 3, 2);
  return static_cast<char>(bits[0]);
}

void ThresholdRow(const float* v, int w, char* out) {
  const int full = w / 8;
  for (int j = 0; j < full; ++j) out[j] = Threshold8(v + 8 * j);
  if (full * 8 < w) {
    unsigned byte = 0;
    for (int x = full * 8; x < w; ++x)
      byte |= static_cast<unsigned>(v[x] < kThreshold) << (7 - (x - full * 8));
    out[full] = static_cast<char>(byte);
  }
}

}  // namespace

// Floyd-Steinberg error diffusion, eight rows at once. Pixel (x, y) needs
// every spread from row y - 1 up to column x + 1, so row r of a group runs two
// columns behind row r - 1 (the "lanes" below): the rows' dependency chains then
// overlap, and in the middle of the rows the lanes run as vectors of four. Every
// value still receives its additions in the order of a plain row-by-row pass
// (upper-left, above, upper-right, then left) and each addition is the same
// float operation, so the result is the same bit for bit.
class Diffuser {
 public:
  // Writes the rows' bytes into out, where row y starts at RowOffset(y).
  Diffuser(int w, char* out, int row_bytes)
      : w_(w), out_(out), row_bytes_(row_bytes), zeros_(static_cast<std::size_t>(w) + 1) {
    for (auto& row : rows_) row.resize(static_cast<std::size_t>(w_));
    for (auto& row : below_) row.resize(static_cast<std::size_t>(w_));
  }

  // The next row's grey levels. A group of rows is diffused once the row
  // under it has come, since the group's last row spreads into it.
  void Add(const float* grey) {
    if (!started_) {
      std::copy_n(grey, w_, rows_[0].begin());
      started_ = true;
      return;
    }
    std::copy_n(grey, w_, below_[waiting_++].begin());
    if (waiting_ == kLanes) {
      Group<kLanes>(y_, below_.data());
      y_ += kLanes;
      waiting_ = 0;
    }
  }

  // Diffuses the rows still waiting; the last one spreads into nothing.
  void Finish() {
    if (!started_) return;
    for (int i = 0; i <= waiting_; ++i) {
      const std::vector<float>* below = i < waiting_ ? &below_[i] : &zeros_;
      Group<1>(y_ + i, below);
    }
  }

 private:
  static constexpr int kQuads = 2;
  static constexpr int kLanes = 4 * kQuads;
  static constexpr int kLag = 2;

  struct Lane {
    const float* in;          // this row's values, final once read
    const float* below_orig;  // the next row's grey levels (zeros after the last row)
    float* below;             // the next row's values, written once final
    char* bits;               // this row's output bytes
    float carry = 0;          // the spread to the right neighbour
    float prev = 0;           // below[x - 1] so far
    float cur = 0;            // below[x] so far
    std::uint32_t acc = 0;    // the latest black flags, the newest in bit 0
  };

  // One pixel of one lane, with the checks the edges of a row need.
  static void Step(Lane& l, int x, int w) {
    float v = l.in[x];
    if (x > 0) v = v + l.carry;
    const bool b = v < kDitherThreshold;
    const float e = b ? v - 0.0f : v - 255.0f;
    l.acc = l.acc << 1 | static_cast<std::uint32_t>(b);
    if (x % 8 == 7) {
      l.bits[x / 8] = static_cast<char>(l.acc);
    } else if (x == w - 1) {
      l.bits[x / 8] = static_cast<char>(l.acc << (7 - x % 8));
    }
    l.carry = (7.0f * e) * 0.0625f;
    if (x > 0) l.below[x - 1] = l.prev + (3.0f * e) * 0.0625f;
    l.prev = l.cur + (5.0f * e) * 0.0625f;
    if (x + 1 < w) {
      l.cur = l.below_orig[x + 1] + (1.0f * e) * 0.0625f;
    } else {
      l.below[x] = l.prev;
    }
  }

  template <int R>
  void StepAll(std::array<Lane, R>& lanes, int t) {
    for (int r = 0; r < R; ++r) {
      const int x = t - kLag * r;
      if (x >= 0 && x < w_) Step(lanes[r], x, w_);
    }
  }

  // Four lanes: the vector width every x86-64 processor has.
  using F = float __attribute__((vector_size(16)));
  using I = std::int32_t __attribute__((vector_size(16)));
  using U = std::uint32_t __attribute__((vector_size(16)));

  struct Quad {
    F carry, prev, cur, out;
    U acc;
  };

  static inline void QuadStep(Quad& q, F in, F below_orig) {
    const F v = in + q.carry;
    const I black = v < (F{} + kDitherThreshold);
    const F e = v - reinterpret_cast<F>((I{} + std::bit_cast<std::int32_t>(255.0f)) & ~black);
    q.acc = (q.acc << 1) | reinterpret_cast<U>(black & 1);
    q.carry = (7.0f * e) * 0.0625f;
    q.out = q.prev + (3.0f * e) * 0.0625f;
    q.prev = q.cur + (5.0f * e) * 0.0625f;
    q.cur = below_orig + (1.0f * e) * 0.0625f;
  }

  // Steps [t, end), where every lane is strictly inside its row, as vectors.
  // Lane r + 1 reads the value lane r finished one step before, so those
  // values pass from lane to lane in a register instead of through memory.
  template <std::size_t... Q>
  int VectorSteps(std::array<Lane, kLanes>& lanes, int t, int end, std::index_sequence<Q...>) {
    std::array<Quad, kQuads> quads;
    for (int r = 0; r < kLanes; ++r) {
      Quad& q = quads[r / 4];
      q.carry[r % 4] = lanes[r].carry;
      q.prev[r % 4] = lanes[r].prev;
      q.cur[r % 4] = lanes[r].cur;
      q.acc[r % 4] = lanes[r].acc;
      // What lane r + 1 reads at step t; the last lane's feeds no lane (and
      // its x is 0, with nothing finished yet).
      q.out[r % 4] = r + 1 < kLanes ? lanes[r].below[t - kLag * r - 2] : 0.0f;
    }
    const float* row0 = lanes[0].in;
    float* last_below = lanes[kLanes - 1].below;
    const float* orig[kLanes];
    char* bits[kLanes];
    for (int r = 0; r < kLanes; ++r) {
      orig[r] = lanes[r].below_orig + 1 - kLag * r;
      bits[r] = lanes[r].bits;
    }
    for (; t < end; ++t) {
      std::array<F, kQuads> in = {
          (Q == 0 ? __builtin_shufflevector(quads[0].out, quads[0].out, 0, 0, 1, 2)
                  : __builtin_shufflevector(quads[Q > 0 ? Q - 1 : 0].out, quads[Q].out, 3, 4, 5, 6))...};
      in[0][0] = row0[t];
      (QuadStep(quads[Q], in[Q],
                F{orig[4 * Q][t], orig[4 * Q + 1][t], orig[4 * Q + 2][t], orig[4 * Q + 3][t]}),
       ...);
      last_below[t - kLag * (kLanes - 1) - 1] = quads[kQuads - 1].out[3];
      // Lane r finishes a byte when its x = t - 2r is 7 modulo 8: at odd steps,
      // lane c of every quad, c = (t + 1) / 2 modulo 4.
      if (t % 2 == 1) {
        const int c = (t + 1) / 2 % 4;
        ((bits[4 * Q + c][(t - kLag * (4 * static_cast<int>(Q) + c)) / 8] =
              static_cast<char>(quads[Q].acc[c])),
         ...);
      }
    }
    for (int r = 0; r < kLanes; ++r) {
      const Quad& q = quads[r / 4];
      lanes[r].carry = q.carry[r % 4];
      lanes[r].prev = q.prev[r % 4];
      lanes[r].cur = q.cur[r % 4];
      lanes[r].acc = q.acc[r % 4];
      lanes[r].below[t - 1 - kLag * r - 1] = q.out[r % 4];
    }
    return t;
  }

  // Rows y0 .. y0 + R - 1, whose values so far are in rows_[0] (the first)
  // and below[0 .. R - 1] (the grey levels of the rows under each).
  template <int R>
  void Group(int y0, const std::vector<float>* below) {
    std::array<Lane, R> lanes;
    for (int r = 0; r < R; ++r) {
      Lane& l = lanes[r];
      l.in = rows_[r].data();
      l.below = rows_[r + 1].data();
      l.below_orig = below[r].data();
      l.bits = out_ + RowOffset(y0 + r, row_bytes_);
      l.cur = l.below_orig[0];
    }
    const int steps = w_ + kLag * (R - 1);
    int t = 0;
    if constexpr (R == kLanes) {
      // From the step where the last lane is at x = 1 to the one where the
      // first lane is at x = w - 2.
      const int begin = kLag * (R - 1) + 1, end = w_ - 1;
      if (begin < end) {
        for (; t < begin; ++t) StepAll<R>(lanes, t);
        t = VectorSteps(lanes, t, end, std::make_index_sequence<kQuads>());
      }
    }
    for (; t < steps; ++t) StepAll<R>(lanes, t);
    std::swap(rows_[0], rows_[R]);
  }

  const int w_;
  char* const out_;
  const int row_bytes_;
  std::array<std::vector<float>, kLanes + 1> rows_;  // values with the spreads so far
  std::array<std::vector<float>, kLanes> below_;     // grey levels of the rows waiting
  std::vector<float> zeros_;
  bool started_ = false;
  int y_ = 0;        // the first row not diffused yet, whose values are in rows_[0]
  int waiting_ = 0;  // rows under it that have come
};

RasterBytesWriter::RasterBytesWriter(int width, int max_rows, bool dither)
    : width_(width), row_bytes_((width + 7) / 8), out_(RowOffset(max_rows, row_bytes_), '\0') {
  if (dither) diffuser_ = std::make_unique<Diffuser>(width, out_.data(), row_bytes_);
}

RasterBytesWriter::~RasterBytesWriter() = default;

void RasterBytesWriter::Add(const float* grey) {
  if (diffuser_) {
    diffuser_->Add(grey);
  } else {
    ThresholdRow(grey, width_, &out_[RowOffset(rows_, row_bytes_)]);
  }
  ++rows_;
}

std::string RasterBytesWriter::Finish(int rows) && {
  if (diffuser_) diffuser_->Finish();
  const int bands = (rows + kBandRows - 1) / kBandRows;
  out_.resize(RowOffset(rows - 1, row_bytes_) + static_cast<std::size_t>(row_bytes_));
  for (int band = 0; band < bands; ++band) {
    const int n = std::min(kBandRows, rows - band * kBandRows);
    const char header[8] = {0x1D,
                            0x76,
                            0x30,
                            0x00,
                            static_cast<char>(row_bytes_ & 0xFF),
                            static_cast<char>(row_bytes_ >> 8),
                            static_cast<char>(n & 0xFF),
                            static_cast<char>(n >> 8)};
    std::copy_n(header, 8,
                out_.begin() + static_cast<std::ptrdiff_t>(RowOffset(band * kBandRows, row_bytes_) - 8));
  }
  return std::move(out_);
}

std::string RasterBytes(const GrayImg& g, bool dither) {
  RasterBytesWriter writer(g.w, g.h, dither);
  for (int y = 0; y < g.h; ++y) writer.Add(&g.pix[static_cast<std::size_t>(y) * g.w]);
  return std::move(writer).Finish(g.h);
}

}  // namespace corvane::raster
