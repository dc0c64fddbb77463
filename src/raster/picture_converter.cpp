/*
 * Turns a decoder's rows into printer bytes as they arrive, on a path that Start chooses. A
 * converted row goes through GrayRow into grey_, through the BoxScaler if the picture is narrowed,
 * then into the RasterBytesWriter. A blank bottom is cropped by holding white rows back as a count
 * and cutting what lies under the kept height in Finish. When a picture must be both cropped and
 * narrowed, the first pass only looks for its last row with content, and ConvertPicture decodes
 * again into a second converter.
 */
#include "raster/picture_converter.h"

#include <algorithm>

#include "raster/gray.h"
#include "raster/pixel_rows.h"
#include "raster/trim.h"

namespace corvane::raster {

PictureConverter::PictureConverter(const RasterFormat& spec, std::optional<int> source_rows)
    : spec_(spec), source_rows_(source_rows) {}

void PictureConverter::Start(int width, int height, int, int) {
  source_width_ = width;
  full_height_ = height;
  source_height_ = source_rows_ ? std::min(height, *source_rows_) : height;
  // mode_ stays kEmpty on this return, so Row ignores its input and Finish needs no writer.
  if (width <= 0 || source_height_ <= 0) return;  // printed as one white sample
  const int w = static_cast<int>(std::min<std::int64_t>({spec_.max_width, width, kMaxRasterWidth}));
  grey_.resize(static_cast<std::size_t>(width));
  if (spec_.trim_bottom && w != width) {
    mode_ = Mode::kFindCrop;
    return;
  }
  int h = source_height_;
  if (w != width) {
    scaler_ = std::make_unique<BoxScaler>(width, source_height_, w);
    h = static_cast<int>(scaler_->height());
  }
  writer_ = std::make_unique<RasterBytesWriter>(w, h, spec_.dither);
  if (spec_.trim_bottom) {
    mode_ = Mode::kCropAtOwnWidth;
    const std::uint8_t white_pixel[3] = {0xFF, 0xFF, 0xFF};
    float level;
    // The level comes from GrayRow, not a literal 255, so a held row carries exactly what
    // converting it would give; dithering would spread even a rounding difference.
    GrayRow(white_pixel, PixelLayout::kRgb8, 1, &level);
    white_.assign(static_cast<std::size_t>(width), level);
  } else {
    mode_ = Mode::kConvert;
  }
}

void PictureConverter::Row(const void* pixels, PixelLayout layout) {
  const int y = rows_seen_++;
  if (mode_ == Mode::kEmpty || y >= source_height_) return;
  const std::size_t n = static_cast<std::size_t>(source_width_);
  // Blank rows that are opaque white (most of a screenshot) are held back as a
  // count: those under the crop are never converted.
  if (mode_ != Mode::kConvert && AllOpaqueWhite(pixels, layout, n)) {
    ++white_held_;
    return;
  }
  GrayRow(pixels, layout, n, grey_.data());
  if (mode_ != Mode::kConvert) {
    if (*std::min_element(grey_.begin(), grey_.end()) < kBlankGray) last_not_blank_ = y;
    if (mode_ == Mode::kFindCrop) return;
    // Held rows must reach the writer before this one to keep the order. Here rows_used_ +
    // white_held_ equals y, so none stays behind.
    FeedWhiteUpTo(y);
  }
  if (scaler_) {
    scaler_->Add(grey_.data(), [&](const float* row) { writer_->Add(row); });
  } else {
    writer_->Add(grey_.data());
  }
  ++rows_used_;
}

void PictureConverter::FeedWhiteUpTo(int rows) {
  for (; white_held_ > 0 && rows_used_ < rows; --white_held_, ++rows_used_) writer_->Add(white_.data());
}

int PictureConverter::KeptRows() const {
  // last_not_blank_ counts from 0, so with a margin of 10 a last content row 699 keeps 709 rows,
  // nine of them below it.
  return std::min(source_height_, last_not_blank_ >= 0 ? last_not_blank_ + kTrimMargin : kTrimMargin);
}

std::optional<int> PictureConverter::CroppedRows() const {
  if (mode_ != Mode::kFindCrop) return std::nullopt;
  return KeptRows();
}

std::string PictureConverter::Finish() && {
  // A decoder that gave no row at all leaves nothing to print but white.
  if (writer_ && writer_->rows() == 0 && white_held_ == 0) mode_ = Mode::kEmpty;
  switch (mode_) {
    case Mode::kEmpty:
    case Mode::kFindCrop: {
      RasterBytesWriter white(1, 1, spec_.dither);
      const float level = 255.0f;
      white.Add(&level);
      return std::move(white).Finish(1);
    }
    case Mode::kCropAtOwnWidth: {
      const int kept = KeptRows();
      FeedWhiteUpTo(kept);
      // Blank rows that were not opaque white are already in the writer, so it may hold more than
      // kept rows; Finish cuts them off.
      return std::move(*writer_).Finish(kept);
    }
    case Mode::kConvert:
      break;
  }
  return std::move(*writer_).Finish(writer_->rows());
}

Result<ConvertedPicture> ConvertPicture(const RasterFormat& spec,
                                        const std::function<Status(PixelSink&)>& decode) {
  PictureConverter converter(spec);
  if (Status s = decode(converter); !s.ok()) return s.error();
  ConvertedPicture out{{}, converter.width(), converter.full_height()};
  if (std::optional<int> rows = converter.CroppedRows()) {
    // Cropped and scaled: the scaled height follows from the cropped one, so
    // the picture is read again, printing only the rows the crop keeps.
    PictureConverter cropped(RasterFormat{spec.max_width, spec.dither, false}, *rows);
    // decode starts over here, so it must be callable twice and hand out the same picture.
    if (Status s = decode(cropped); !s.ok()) return s.error();
    out.raster_bytes = std::move(cropped).Finish();
  } else {
    out.raster_bytes = std::move(converter).Finish();
  }
  return out;
}

}  // namespace corvane::raster
