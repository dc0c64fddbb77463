// The ESC/POS command stream of one job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "escpos/decode_image.h"
#include "platform/image_decoder.h"
#include "raster/picture.h"
#include "util/result.h"

namespace corvane::escpos {

// An append-only ESC/POS byte stream that knows the paper's characters per
// line and printable width in dots. Made by NewBuilder; used by one thread.
// No operation fails: values out of range are clamped or skipped as each says.
class Builder {
 public:
  // ESC a n: 2 for exactly "right", 1 for exactly "center", else 0.
  void Align(std::string_view word);
  // GS ! n, ESC E b, ESC - u; size clamped to 1..8 magnifies width and height.
  void Style(bool bold, bool underline, std::int64_t size);
  // Normal, left-aligned text.
  void Reset();
  // The text in code page 858, then a line feed.
  void Text(std::string_view text);
  // A line of c in code page 858 as wide as the paper's characters per line
  // at normal size, then a line feed.
  void Rule(char32_t c);
  // A QR code (model 2, error correction M) of data's bytes; module sizes
  // outside 1..16 give 6.
  void QR(std::string_view data, std::int64_t module_size);
  // A CODE128 bar code (code set B, 80 dots high, readable text below).
  void Barcode(std::string_view data);
  // The picture's raster bytes (GS v 0), at most max_width dots wide (0, or
  // more than the printable width: the printable width), never wider than itself.
  void Image(const raster::Picture& pic, std::int64_t max_width, bool dither);
  // The same raster bytes for an encoded picture (PNG, JPEG or GIF), decoded
  // a few rows at a time, its blank bottom cropped first when crop_blank_bottom
  // (see raster::TrimBottom); it is taken from the pixel budget. Appends
  // nothing: RasterBytes does, so that a picture that fails leaves no trace.
  Result<std::string> PictureRasterBytes(platform::ImageDecoder& images, std::string_view data,
                                         std::int64_t max_width, bool dither, bool crop_blank_bottom = false);
  // Raster bytes as PictureRasterBytes gives them, unchanged.
  void RasterBytes(const std::string& raster_bytes) { buf_ += raster_bytes; }
  // Prints and feeds n lines (1..255).
  void Feed(std::int64_t n);
  // Feeds to the cutter and cuts partially.
  void Cut();
  // Pulses drawer pin 2.
  void Drawer();
  // The decoded pixels this builder's pictures may still spend: one budget
  // for all the pictures of a job.
  PixelBudget& pixel_budget() { return pixels_; }

  // Everything appended since NewBuilder, initialisation included.
  const std::string& Bytes() const { return buf_; }
  std::string TakeBytes() && { return std::move(buf_); }

  std::int64_t width() const { return width_; }
  std::int64_t dots() const { return dots_; }

 private:
  friend Builder NewBuilder(std::int64_t characters, std::int64_t dots);
  Builder(std::int64_t width, std::int64_t dots) : width_(width), dots_(dots) {}

  // The widest a picture may print for a max_width as Image takes it.
  std::int64_t ImageWidthLimit(std::int64_t max_width) const;

  std::string buf_;
  std::int64_t width_;  // characters per line at normal size
  std::int64_t dots_;   // printable width in dots
  PixelBudget pixels_;
};

// A builder that starts with ESC @ and ESC t 19 (code page 858). dots below 1
// become 576; the characters per line are `characters` when above 0, else
// dots / 12.
Builder NewBuilder(std::int64_t characters, std::int64_t dots);

}  // namespace corvane::escpos
