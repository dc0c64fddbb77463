// The common PNG read without libpng: its chunks walked and checked here, its
// image data inflated by ISA-L's inflate a row at a time and unfiltered here.
// ISA-L inflates as a stream, like zlib, keeping its own copy of the window,
// several times faster than zlib (which copies each match a byte at a time).
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/posix/image_codecs.h"

namespace corvane::platform {
namespace {

// libpng's default limit on either side; larger pictures are left to it to refuse.
constexpr std::uint32_t kMaxSide = 1000000;

std::uint32_t Be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Chunk {
  std::string_view type;
  const unsigned char* data;
  std::uint32_t size;
};

// The chunks from offset 8 on, each checked whole with its CRC; stops after the
// run of IDAT chunks. Empty when any chunk is cut short or its CRC is wrong.
std::vector<Chunk> ChunksThroughImageData(std::string_view file) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  std::vector<Chunk> chunks;
  std::size_t pos = 8;
  while (file.size() - pos >= 12) {
    const std::uint32_t size = Be32(bytes + pos);
    if (size > 0x7FFFFFFFu || file.size() - pos - 12 < size) break;
    const unsigned char* typed = bytes + pos + 4;
    if (crc32(crc32(0, nullptr, 0), typed, size + 4) != Be32(typed + 4 + size)) break;
    const Chunk chunk{std::string_view(reinterpret_cast<const char*>(typed), 4), typed + 4, size};
    if (chunk.type != "IDAT" && !chunks.empty() && chunks.back().type == "IDAT") return chunks;
    chunks.push_back(chunk);
    pos += 12 + static_cast<std::size_t>(size);
  }
  return {};
}

// Whether a chunk before the image data is one this reader may pass over: an
// ancillary chunk other than tRNS (which would add alpha), or a suggested
// palette. Any other critical chunk is left to libpng.
bool Skippable(std::string_view type) {
  const bool ancillary = (type[0] & 0x20) != 0;
  return (ancillary && type != "tRNS") || type == "PLTE";
}

// The Paeth predictor of a byte from its left (a), upper (b) and upper-left (c)
// neighbours: the nearest of the three to a + b - c, ties going to a, then b.
// Without branches, which photos would mispredict.
inline int Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int ab = pb < pa ? b : a;
  return pc < std::min(pa, pb) ? c : ab;
}

// The reconstruction of one filtered row (PNG filter types 0 to 4) in place,
// with prev the row above (zeros for the first), bpp bytes a pixel. The left
// pixel is carried in registers: through memory, each byte would wait for the
// store of the one before.
template <int bpp>
bool Unfilter(int filter, unsigned char* __restrict row, const unsigned char* __restrict prev,
              std::size_t n) {
  int left[bpp] = {};
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (std::size_t i = 0; i < n; i += bpp) {
#pragma GCC unroll 4
        for (int k = 0; k < bpp; ++k)
          row[i + k] = static_cast<unsigned char>(left[k] = (row[i + k] + left[k]) & 0xFF);
      }
      return true;
    case 2: {
      // Sixteen bytes at a time: -O2 leaves byte loops as they are.
      using V = unsigned char __attribute__((vector_size(16)));
      std::size_t i = 0;
      for (; i + 16 <= n; i += 16) {
        V r, p;
        std::memcpy(&r, row + i, 16);
        std::memcpy(&p, prev + i, 16);
        r += p;
        std::memcpy(row + i, &r, 16);
      }
      for (; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + prev[i]);
      return true;
    }
    case 3:
      for (std::size_t i = 0; i < n; i += bpp) {
#pragma GCC unroll 4
        for (int k = 0; k < bpp; ++k) {
          row[i + k] =
              static_cast<unsigned char>(left[k] = (row[i + k] + ((left[k] + prev[i + k]) >> 1)) & 0xFF);
        }
      }
      return true;
    case 4: {
      int upper_left[bpp] = {};
      for (std::size_t i = 0; i < n; i += bpp) {
#pragma GCC unroll 4
        for (int k = 0; k < bpp; ++k) {
          const int upper = prev[i + k];
          left[k] = (row[i + k] + Paeth(left[k], upper, upper_left[k])) & 0xFF;
          upper_left[k] = upper;
          row[i + k] = static_cast<unsigned char>(left[k]);
        }
      }
      return true;
    }
    default:
      return false;
  }
}

Error Damaged(const char* what) { return MakeError(std::string("png: ") + what); }

// The image data, the IDAT chunks' bytes one after the other, inflated as it
// is asked for. ISA-L takes raw deflate data: the zlib header (two bytes, which
// may lie in different chunks) is checked here as zlib checks it. Its checksum
// at the end is not read: every chunk's CRC was checked, and it would only
// check the same bytes again.
class ImageDataInflater {
 public:
  explicit ImageDataInflater(const std::vector<Chunk>& idat)
      : idat_(idat), state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE;
  }

  // Checks the zlib header. REQUIRES: nothing inflated yet.
  Status ReadHeader() {
    unsigned char h[2];
    for (unsigned char& b : h) {
      if (!NextInput()) return Damaged("faltan datos de la imagen");
      b = *state_->next_in++;
      --state_->avail_in;
    }
    if ((h[0] * 256 + h[1]) % 31 != 0) return Damaged("cabecera zlib no válida");
    if ((h[0] & 0x0F) != 8) return Damaged("método de compresión desconocido");
    if ((h[0] >> 4) > 7) return Damaged("ventana de compresión no válida");
    if ((h[1] & 0x20) != 0) return Damaged("datos comprimidos con diccionario");
    return Status::Ok();
  }

  // Inflates the next n bytes of image data into out.
  Status Inflate(unsigned char* out, std::size_t n) {
    inflate_state& z = *state_;
    z.next_out = out;
    z.avail_out = static_cast<std::uint32_t>(n);
    while (z.avail_out > 0) {
      if (z.block_state == ISAL_BLOCK_FINISH) return Damaged("faltan datos de la imagen");
      // ISA-L reads ahead: with the input all taken, it may still have rows to give.
      if (z.avail_in == 0) NextInput();
      const std::uint32_t in_before = z.avail_in, out_before = z.avail_out;
      const int r = isal_inflate(&z);
      if (r < 0) return Damaged(Problem(r));
      if (z.avail_in == in_before && z.avail_out == out_before && z.block_state != ISAL_BLOCK_FINISH) {
        // Nothing taken and nothing given: no input is left, since ISA-L
        // takes every byte it is given into a buffer of its own at least.
        return Damaged("faltan datos de la imagen");
      }
    }
    return Status::Ok();
  }

 private:
  // Points the input at the next chunk that has bytes; false after the last.
  bool NextInput() {
    while (state_->avail_in == 0) {
      if (next_chunk_ == idat_.size()) return false;
      state_->next_in = const_cast<unsigned char*>(idat_[next_chunk_].data);
      state_->avail_in = idat_[next_chunk_++].size;
    }
    return true;
  }

  static const char* Problem(int code) {
    switch (code) {
      case ISAL_INVALID_BLOCK:
        return "bloque comprimido no válido";
      case ISAL_INVALID_SYMBOL:
        return "código comprimido no válido";
      case ISAL_INVALID_LOOKBACK:
        return "distancia comprimida no válida";
      default:
        return "datos comprimidos dañados";
    }
  }

  const std::vector<Chunk>& idat_;
  std::size_t next_chunk_ = 0;
  std::unique_ptr<inflate_state> state_;  // 85 KB, its window included
};

}  // namespace

std::optional<Status> DecodePlainPng(std::string_view data, std::uint64_t max_pixels,
                                     raster::PixelSink& sink) {
  const std::vector<Chunk> chunks = ChunksThroughImageData(data);
  if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().size != 13) return std::nullopt;
  const unsigned char* h = chunks.front().data;
  const std::uint32_t width = Be32(h), height = Be32(h + 4);
  const int depth = h[8], colour = h[9];
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || depth != 8 ||
      (colour != 2 && colour != 6) || h[10] != 0 || h[11] != 0 || h[12] != 0) {
    return std::nullopt;
  }
  std::vector<Chunk> idat;
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    if (chunks[i].type == "IDAT") {
      idat.push_back(chunks[i]);
    } else if (!Skippable(chunks[i].type)) {
      return std::nullopt;
    }
  }
  if (idat.empty()) return std::nullopt;
  if (Status s = CheckPixelCount(width, height, max_pixels); !s.ok()) return s;

  const raster::PixelLayout layout = colour == 2 ? raster::PixelLayout::kRgb8 : raster::PixelLayout::kRgba8;
  const std::size_t row_bytes = width * raster::BytesPerPixel(layout);
  ImageDataInflater inflater(idat);
  if (Status s = inflater.ReadHeader(); !s.ok()) return s;
  // Each row is its filter type byte and its pixels; the row above stays for
  // the filters that read it.
  std::vector<unsigned char> rows[2] = {std::vector<unsigned char>(row_bytes + 1, 0),
                                        std::vector<unsigned char>(row_bytes + 1, 0)};
  sink.Start(static_cast<int>(width), static_cast<int>(height), 0, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::vector<unsigned char>& row = rows[y % 2];
    const std::vector<unsigned char>& prev = rows[(y + 1) % 2];
    if (Status s = inflater.Inflate(row.data(), row_bytes + 1); !s.ok()) return s;
    const bool known = layout == raster::PixelLayout::kRgb8
                           ? Unfilter<3>(row[0], &row[1], &prev[1], row_bytes)
                           : Unfilter<4>(row[0], &row[1], &prev[1], row_bytes);
    if (!known) return Damaged("tipo de filtro desconocido");
    sink.Row(&row[1], layout);
  }
  return Status::Ok();
}

}  // namespace corvane::platform
