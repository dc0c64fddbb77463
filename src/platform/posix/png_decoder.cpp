// PNG through libpng's progressive-free reading API. libpng reports errors by
// longjmp to the last setjmp; the functions that call it hold no object with a
// destructor, and the libpng structures are freed by a holder set up before.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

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

  // Reads the header and sets the transformations that give every picture as
  // 16-bit RGBA in host byte order: palette, grey and tRNS expanded, 8-bit
  // values v made v × 257, an opaque alpha added where there is none.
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

  bool SetOutputFormat() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_expand(png_);
    png_set_expand_16(png_);
    png_set_gray_to_rgb(png_);
    png_set_filler(png_, 0xFFFF, PNG_FILLER_AFTER);
    if constexpr (std::endian::native == std::endian::little) png_set_swap(png_);
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    if (png_get_channels(png_, info_) != 4 || png_get_bit_depth(png_, info_) != 16) {
      png_error(png_, "formato de píxel inesperado");
    }
    return true;
  }

  // Reads every pass of every row straight into the picture's rows, and
  // finishes each row with finish(image, y) once its last pass is read.
  bool ReadRows(raster::DecodedImage* image, void (*finish)(raster::DecodedImage*, int)) {
    if (setjmp(png_jmpbuf(png_))) return false;
    const std::size_t row_values = static_cast<std::size_t>(image->width) * 4;
    for (int pass = 0; pass < passes_; ++pass) {
      const bool last = pass + 1 == passes_;
      for (int y = 0; y < image->height; ++y) {
        png_read_row(png_, reinterpret_cast<png_bytep>(image->rgba.data() + row_values * y), nullptr);
        if (last) finish(image, y);  // while the row is still in cache
      }
    }
    return true;
  }

  Error Failure() const { return MakeError(std::string("png: ") + src_.message); }

 private:
  PngSource src_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int passes_ = 1;
};

// Premultiplies row y and notes where the opaque white rows at the bottom start.
void FinishRow(raster::DecodedImage* image, int y) {
  std::uint16_t* p = image->rgba.data() + static_cast<std::size_t>(y) * image->width * 4;
  for (int x = 0; x < image->width; ++x, p += 4) {
    const std::uint32_t a = p[3];
    if (a == 0xFFFF) continue;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint16_t>(p[c] * a / 0xFFFF);
  }
  if (!RowOpaqueWhite(*image, y)) image->opaque_white_from = y + 1;
}

}  // namespace

Result<raster::DecodedImage> DecodePng(std::string_view data, std::uint64_t max_pixels) {
  PngReader reader(data);
  int width = 0, height = 0;
  if (!reader.ReadHeader(&width, &height)) return reader.Failure();
  if (Status s = CheckPixelCount(width, height, max_pixels); !s.ok()) return s.error();
  if (!reader.SetOutputFormat()) return reader.Failure();
  raster::DecodedImage image;
  AllocatePixels(image, width, height);
  image.opaque_white_from = 0;
  if (!reader.ReadRows(&image, FinishRow)) return reader.Failure();
  return image;
}

}  // namespace corvane::platform
