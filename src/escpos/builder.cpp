#include "escpos/builder.h"

#include <algorithm>

#include "escpos/cp858.h"
#include "escpos/limits.h"
#include "escpos/picture_raster_bytes.h"
#include "raster/gray.h"
#include "raster/raster_bytes.h"

namespace corvane::escpos {
namespace {

constexpr std::int64_t kDefaultDots = 576;
constexpr std::int64_t kDotsPerCharacter = 12;

char Byte(std::int64_t v) { return static_cast<char>(v & 0xFF); }

}  // namespace

Builder NewBuilder(std::int64_t characters, std::int64_t dots) {
  if (dots < 1) dots = kDefaultDots;
  Builder b(characters > 0 ? characters : dots / kDotsPerCharacter, dots);
  b.buf_.append("\x1B\x40\x1B\x74\x13", 5);
  return b;
}

void Builder::Align(std::string_view word) {
  const char n = word == "right" ? 2 : word == "center" ? 1 : 0;
  buf_.append({'\x1B', '\x61', n});
}

void Builder::Style(bool bold, bool underline, std::int64_t size) {
  const std::int64_t s = std::clamp<std::int64_t>(size, 1, kMaxTextSize) - 1;
  buf_.append({'\x1D', '\x21', Byte(s * 16 + s), '\x1B', '\x45', bold ? '\x01' : '\x00', '\x1B', '\x2D',
               underline ? '\x01' : '\x00'});
}

void Builder::Reset() {
  Style(false, false, 1);
  Align("left");
}

void Builder::Text(std::string_view text) {
  AppendCP858(text, buf_);
  buf_ += '\n';
}

void Builder::Rule(char32_t c) {
  buf_.append(static_cast<std::size_t>(std::max<std::int64_t>(width_, 0)), static_cast<char>(CP858Byte(c)));
  buf_ += '\n';
}

void Builder::QR(std::string_view data, std::int64_t module_size) {
  // More than the store command can count is no QR code any printer can hold;
  // a shortened one would scan as other data, so none is printed.
  if (data.size() > static_cast<std::size_t>(kMaxQrBytes)) return;
  const std::int64_t m = module_size >= 1 && module_size <= 16 ? module_size : 6;
  const std::size_t stored = data.size() + 3;
  buf_.append("\x1D\x28\x6B\x04\x00\x31\x41\x32\x00", 9);
  buf_.append("\x1D\x28\x6B\x03\x00\x31\x43", 7);
  buf_ += Byte(m);
  buf_.append("\x1D\x28\x6B\x03\x00\x31\x45\x31", 8);
  buf_.append({'\x1D', '\x28', '\x6B', Byte(static_cast<std::int64_t>(stored)),
               Byte(static_cast<std::int64_t>(stored >> 8)), '\x31', '\x50', '\x30'});
  buf_.append(data);
  buf_.append("\x1D\x28\x6B\x03\x00\x31\x51\x30", 8);
}

void Builder::Barcode(std::string_view data) {
  // Longer data cannot be counted by GS k; cutting it would print a code that
  // scans as something else, so the bar code is left out.
  if (data.size() > static_cast<std::size_t>(kMaxBarcodeBytes)) return;
  buf_.append("\x1D\x68\x50\x1D\x77\x02\x1D\x48\x02", 9);
  buf_.append({'\x1D', '\x6B', '\x49', Byte(static_cast<std::int64_t>(data.size() + 2)), '\x7B', '\x42'});
  buf_.append(data);
}

std::int64_t Builder::ImageWidthLimit(std::int64_t max_width) const {
  return max_width >= 1 && max_width <= dots_ ? max_width : dots_;
}

Result<std::string> Builder::PictureRasterBytes(platform::ImageDecoder& images, std::string_view data,
                                                std::int64_t max_width, bool dither, bool crop_blank_bottom) {
  return escpos::PictureRasterBytes(
      images, data, pixels_, raster::RasterFormat{ImageWidthLimit(max_width), dither, crop_blank_bottom});
}

void Builder::Image(const raster::Picture& pic, std::int64_t max_width, bool dither) {
  std::int64_t w = ImageWidthLimit(max_width);
  w = std::min<std::int64_t>(w, pic.Width());
  // GS v 0 counts the bytes of a row in two bytes.
  w = std::min<std::int64_t>(w, raster::kMaxRasterWidth);
  buf_ += raster::RasterBytes(raster::ToGray(pic, w), dither);
}

void Builder::Feed(std::int64_t n) {
  // ESC d counts in one byte; 255 lines is already about a metre of paper.
  buf_.append({'\x1B', '\x64', Byte(std::clamp<std::int64_t>(n, 1, kMaxFeedLines))});
}

void Builder::Cut() { buf_.append("\x1D\x56\x42\x03", 4); }

void Builder::Drawer() { buf_.append("\x1B\x70\x00\x19\xFA", 5); }

}  // namespace corvane::escpos
