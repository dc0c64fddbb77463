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
#include "platform/posix/piped_rows.h"

namespace corvane::platform {
namespace {

// Progressive pictures keep all their coefficients in memory; bound them.
constexpr long kMaxDecoderMemory = 192L * 1024 * 1024;
// Encoders write about ten scans; thousands of tiny scans only make decoding
// slow (each one walks the whole picture).
constexpr int kMaxScans = 256;
// From this size on, the rows are converted on a second thread while the next
// ones are decoded (PipedRows): a conversion takes about two thirds as long as
// the decoding, and starting a thread for a small picture would cost more than
// it saves.
constexpr std::uint64_t kPipedPixels = 256 * 1024;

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

// Where the decoded rows go: memory for each row as libjpeg decodes it, then
// the row read. CMYK rows are made RGB on the way.
class RowsOut {
 public:
  RowsOut(int width, bool cmyk, bool inverted_cmyk)
      : width_(width), cmyk_(cmyk), inverted_cmyk_(inverted_cmyk) {
    if (cmyk_) cmyk_line_.resize(static_cast<std::size_t>(width) * 4);
  }
  virtual ~RowsOut() = default;

  unsigned char* Memory() { return cmyk_ ? cmyk_line_.data() : RgbMemory(); }
  void Read() {
    if (cmyk_) CmykToRgb(cmyk_line_.data(), width_, inverted_cmyk_, RgbMemory());
    RgbRead();
  }

 private:
  // Memory for the next RGB row, then that row written.
  virtual unsigned char* RgbMemory() = 0;
  virtual void RgbRead() = 0;

  int width_;
  bool cmyk_, inverted_cmyk_;
  std::vector<unsigned char> cmyk_line_;
};

// Straight to the sink, from one row of memory.
class SinkRows final : public RowsOut {
 public:
  SinkRows(raster::PixelSink& sink, int width, int height, bool cmyk, bool inverted_cmyk)
      : RowsOut(width, cmyk, inverted_cmyk), sink_(sink), line_(static_cast<std::size_t>(width) * 3) {
    sink_.Start(width, height, 0, 0);
  }

 private:
  unsigned char* RgbMemory() override { return line_.data(); }
  void RgbRead() override { sink_.Row(line_.data(), raster::PixelLayout::kRgb8); }

  raster::PixelSink& sink_;
  std::vector<unsigned char> line_;
};

// To the sink on a thread of its own (PipedRows).
class PipedSinkRows final : public RowsOut {
 public:
  PipedSinkRows(raster::PixelSink& sink, int width, int height, bool cmyk, bool inverted_cmyk)
      : RowsOut(width, cmyk, inverted_cmyk),
        pipe_(sink, width, height, 0, 0, raster::PixelLayout::kRgb8),
        line_(static_cast<std::size_t>(width) * 3) {}
  void Finish() { pipe_.Finish(); }

 private:
  unsigned char* RgbMemory() override { return line_.data(); }
  void RgbRead() override { pipe_.Put(line_.data()); }

  PipedRows pipe_;
  std::vector<unsigned char> line_;
};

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

  // Reads every row into the memory out gives for it, handing it back as it
  // is read.
  bool ReadRows(RowsOut& out) {
    if (setjmp(errors_.jump)) return false;
    while (cinfo_.output_scanline < cinfo_.output_height) {
      JSAMPROW rows[1] = {out.Memory()};
      if (jpeg_read_scanlines(&cinfo_, rows, 1) != 1) return false;
      out.Read();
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

}  // namespace

namespace {

Status Decode(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink, bool may_pipe) {
  JpegReader reader(data);
  int width = 0, height = 0;
  if (!reader.ReadHeader(&width, &height)) return reader.Failure();
  if (Status s = CheckPixelCount(width, height, max_pixels); !s.ok()) return s;
  if (!reader.Start()) return reader.Failure();
  if (reader.Components() != 3 && reader.Components() != 4) {
    return MakeError("jpeg: número de componentes no admitido");
  }
  const bool cmyk = reader.Components() == 4;
  if (!may_pipe || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) < kPipedPixels) {
    SinkRows out(sink, width, height, cmyk, reader.InvertedCmyk());
    if (!reader.ReadRows(out)) return reader.Failure();
    return Status::Ok();
  }
  PipedSinkRows out(sink, width, height, cmyk, reader.InvertedCmyk());
  if (!reader.ReadRows(out)) return reader.Failure();
  out.Finish();
  return Status::Ok();
}

}  // namespace

Status DecodeJpeg(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) {
  return Decode(data, max_pixels, sink, true);
}

Status DecodeJpegOnOneThread(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) {
  return Decode(data, max_pixels, sink, false);
}

}  // namespace corvane::platform
