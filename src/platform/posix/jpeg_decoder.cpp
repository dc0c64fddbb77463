// JPEG through libjpeg-turbo. Its fatal errors longjmp back to the setjmp of the
// function that called it; those functions hold no object with a destructor,
// and the decompressor is freed by a holder set up before.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/posix/image_codecs.h"

namespace corvane::platform {
namespace {

// Progressive pictures keep all their coefficients in memory; bound them.
constexpr long kMaxDecoderMemory = 192L * 1024 * 1024;
// Encoders write about ten scans; thousands of tiny scans only make decoding
// slow (each one walks the whole picture).
constexpr int kMaxScans = 256;

struct JpegErrors {
  jpeg_error_mgr mgr;  // first, so the library's pointer to it is ours too
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool damaged;  // data ran out or a segment was cut short
};

[[noreturn]] void OnFatal(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings are recovered from by the library, except missing data, which it
// would print as grey: that picture is damaged.
void OnMessage(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
    if (!errors->damaged) (*cinfo->err->format_message)(cinfo, errors->message);
    errors->damaged = true;
  }
}

void OnProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::snprintf(errors->message, sizeof errors->message, "más de %d barridos", kMaxScans);
    std::longjmp(errors->jump, 1);
  }
}

class JpegReader {
 public:
  explicit JpegReader(std::string_view data) : data_(data) {
    std::memset(&cinfo_, 0, sizeof cinfo_);
    std::memset(&errors_, 0, sizeof errors_);
    cinfo_.err = jpeg_std_error(&errors_.mgr);
    errors_.mgr.error_exit = OnFatal;
    errors_.mgr.emit_message = OnMessage;
    progress_.progress_monitor = OnProgress;
  }
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  bool ReadHeader(int* width, int* height) {
    if (setjmp(errors_.jump)) return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    cinfo_.mem->max_memory_to_use = kMaxDecoderMemory;
    cinfo_.progress = &progress_;
    jpeg_mem_src(&cinfo_, reinterpret_cast<const unsigned char*>(data_.data()),
                 static_cast<unsigned long>(data_.size()));
    jpeg_read_header(&cinfo_, TRUE);
    *width = static_cast<int>(cinfo_.image_width);
    *height = static_cast<int>(cinfo_.image_height);
    return true;
  }

  // Starts decoding to 8-bit RGB (grey repeated in each channel), or CMYK for
  // four-channel pictures.
  bool Start() {
    if (setjmp(errors_.jump)) return false;
    switch (cinfo_.jpeg_color_space) {
      case JCS_CMYK:
      case JCS_YCCK:
        cinfo_.out_color_space = JCS_CMYK;
        break;
      default:
        cinfo_.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&cinfo_);
    return !errors_.damaged;
  }

  int Components() const { return cinfo_.output_components; }

  // Reads every row into line (width × Components() bytes) and hands it to
  // store, a plain function, with the row number.
  bool ReadRows(unsigned char* line, void (*store)(const unsigned char*, int row, void* ctx), void* ctx) {
    if (setjmp(errors_.jump)) return false;
    while (cinfo_.output_scanline < cinfo_.output_height) {
      const int row = static_cast<int>(cinfo_.output_scanline);
      JSAMPROW rows[1] = {line};
      if (jpeg_read_scanlines(&cinfo_, rows, 1) != 1) return false;
      store(line, row, ctx);
    }
    return !errors_.damaged;
  }

  // Adobe writes CMYK inverted (0 is full ink); others write it plainly.
  bool InvertedCmyk() const { return cinfo_.saw_Adobe_marker; }

  Error Failure() const {
    return MakeError(std::string("jpeg: ") + (errors_.message[0] ? errors_.message : "datos dañados"));
  }

 private:
  std::string_view data_;
  jpeg_decompress_struct cinfo_;
  JpegErrors errors_;
  jpeg_progress_mgr progress_{};
  bool created_ = false;
};

// A CMYK row made RGB: each channel the ink's complement times the black's
// (Adobe's inverted samples taken as they are), rounded down.
void CmykToRgb(const unsigned char* cmyk, int width, bool inverted, unsigned char* rgb) {
  for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    unsigned c = cmyk[0], m = cmyk[1], yy = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
    rgb[0] = static_cast<unsigned char>(c * k / 255);
    rgb[1] = static_cast<unsigned char>(m * k / 255);
    rgb[2] = static_cast<unsigned char>(yy * k / 255);
  }
}

struct RowTarget {
  raster::PixelSink* sink;
  int width;
  bool cmyk;
  bool inverted_cmyk;
  std::vector<unsigned char> rgb;  // a CMYK row made RGB
};

void StoreRow(const unsigned char* line, int, void* ctx) {
  auto* t = static_cast<RowTarget*>(ctx);
  if (t->cmyk) {
    CmykToRgb(line, t->width, t->inverted_cmyk, t->rgb.data());
    line = t->rgb.data();
  }
  t->sink->Row(line, raster::PixelLayout::kRgb8);
}

}  // namespace

Status DecodeJpeg(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) {
  JpegReader reader(data);
  int width = 0, height = 0;
  if (!reader.ReadHeader(&width, &height)) return reader.Failure();
  if (Status s = CheckPixelCount(width, height, max_pixels); !s.ok()) return s;
  if (!reader.Start()) return reader.Failure();
  if (reader.Components() != 3 && reader.Components() != 4) {
    return MakeError("jpeg: número de componentes no admitido");
  }
  const bool cmyk = reader.Components() == 4;
  std::vector<unsigned char> line(static_cast<std::size_t>(width) * reader.Components());
  RowTarget target{&sink, width, cmyk, reader.InvertedCmyk(), {}};
  if (cmyk) target.rgb.resize(static_cast<std::size_t>(width) * 3);
  sink.Start(width, height, 0, 0);
  if (!reader.ReadRows(line.data(), StoreRow, &target)) return reader.Failure();
  return Status::Ok();
}

}  // namespace corvane::platform
