// PNG through libpng's progressive-free reading API. libpng reports errors by
// longjmp to the last setjmp; the functions that call it hold no object with a
// destructor, and the libpng structures are freed by a holder set up before.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/image_codecs.h"

namespace corvane::platform {
namespace {

// Ancillary chunks (text, ICC profiles) are not needed to print: bound what
// libpng may keep of them so a small file cannot make it allocate much.
constexpr png_alloc_size_t kMaxChunkBytes = 4 * 1024 * 1024;
constexpr png_uint_32 kMaxCachedChunks = 128;

struct PngSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
  char message[256];
};

void ReadData(png_structp png, png_bytep out, std::size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "datos truncados");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

class PngReader {
 public:
  explicit PngReader(std::string_view data)
      : src_{reinterpret_cast<const unsigned char*>(data.data()), data.size(), 0,
             "no se pudo iniciar libpng"} {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src_, OnError, OnWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Reads the chunks up to the first IDAT.
  bool ReadHeader(int* width, int* height) {
    if (png_ == nullptr || info_ == nullptr) return false;
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &src_, ReadData);
    png_set_chunk_malloc_max(png_, kMaxChunkBytes);
    png_set_chunk_cache_max(png_, kMaxCachedChunks);
    png_read_info(png_, info_);
    *width = static_cast<int>(png_get_image_width(png_, info_));
    *height = static_cast<int>(png_get_image_height(png_, info_));
    return true;
  }

  // Sets the transformations that give every picture in the layout that holds
  // its samples whole: palette, low-bit grey and tRNS expanded, grey made
  // RGB; 8-bit RGB, 8-bit RGBA, or (16-bit files) RGBA of 16-bit values in
  // host byte order with an opaque alpha added where there is none.
  bool SetOutputFormat(raster::PixelLayout* layout) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_expand(png_);
    png_set_gray_to_rgb(png_);
    const bool wide = png_get_bit_depth(png_, info_) == 16;
    if (wide) {
      png_set_filler(png_, 0xFFFF, PNG_FILLER_AFTER);
      if constexpr (std::endian::native == std::endian::little) png_set_swap(png_);
    }
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    const int channels = png_get_channels(png_, info_), depth = png_get_bit_depth(png_, info_);
    if (wide && channels == 4 && depth == 16) {
      *layout = raster::PixelLayout::kRgba16;
    } else if (!wide && (channels == 3 || channels == 4) && depth == 8) {
      *layout = channels == 3 ? raster::PixelLayout::kRgb8 : raster::PixelLayout::kRgba8;
    } else {
      png_error(png_, "formato de píxel inesperado");
    }
    return true;
  }

  // Reads the rows into pixels: one row at a time, handed to sink as it is
  // read, or for an interlaced picture (whose rows are complete only after the
  // last pass) the whole picture, then every row.
  bool ReadRows(std::vector<std::uint8_t>* pixels, std::size_t row_bytes, int height,
                raster::PixelLayout layout, raster::PixelSink* sink) {
    if (setjmp(png_jmpbuf(png_))) return false;
    if (passes_ == 1) {
      for (int y = 0; y < height; ++y) {
        png_read_row(png_, pixels->data(), nullptr);
        sink->Row(pixels->data(), layout);
      }
      return true;
    }
    for (int pass = 0; pass < passes_; ++pass) {
      for (int y = 0; y < height; ++y) png_read_row(png_, pixels->data() + row_bytes * y, nullptr);
    }
    for (int y = 0; y < height; ++y) sink->Row(pixels->data() + row_bytes * y, layout);
    return true;
  }

  bool interlaced() const { return passes_ > 1; }

  Error Failure() const { return MakeError(std::string("png: ") + src_.message); }

 private:
  PngSource src_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int passes_ = 1;
};

}  // namespace

Status DecodePng(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) {
  if (std::optional<Status> plain = DecodePlainPng(data, max_pixels, sink)) return *plain;
  return DecodePngWithLibpng(data, max_pixels, sink);
}

Status DecodePngWithLibpng(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) {
  PngReader reader(data);
  int width = 0, height = 0;
  if (!reader.ReadHeader(&width, &height)) return reader.Failure();
  if (Status s = CheckPixelCount(width, height, max_pixels); !s.ok()) return s;
  raster::PixelLayout layout;
  if (!reader.SetOutputFormat(&layout)) return reader.Failure();
  const std::size_t row_bytes = static_cast<std::size_t>(width) * raster::BytesPerPixel(layout);
  std::vector<std::uint8_t> pixels(reader.interlaced() ? row_bytes * static_cast<std::size_t>(height)
                                                       : row_bytes);
  sink.Start(width, height, 0, 0);
  if (!reader.ReadRows(&pixels, row_bytes, height, layout, &sink)) return reader.Failure();
  return Status::Ok();
}

}  // namespace corvane::platform
