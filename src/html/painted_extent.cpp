/*
 * Finds how much of a page's window is really painted, first by asking the page and then by
 * looking at the picture. The script measures boxes and texts, RowsToCapture turns its answer into
 * a screenshot height, and CheckWhiteBottom counts the white rows the picture ends in, which shows
 * whether the margin really came out white. When raster bytes are wanted too, a decoder wrapper
 * sends the rows of one decode to both the conversion and the counter.
 */
#include "html/painted_extent.h"

#include <cmath>
#include <utility>

#include "escpos/picture_raster_bytes.h"
#include "raster/pixel_rows.h"

namespace corvane::html {

// The first element that could paint outside its box ends the walk with -1, since an answer too
// low would cut content off. The html and body elements are checked but not measured, or a
// one-line page could answer with the window's full height. A document without a root element
// answers 0.
const char kPaintedBottomScript[] = R"JS((() => {
  const unknown = -1;
  const doc = document, root = doc.documentElement, body = doc.body;
  if (!root) return 0;
  const white = (c) => c === 'rgb(255, 255, 255)' || c === 'rgba(0, 0, 0, 0)';
  const none = (v) => v === undefined || v === 'none' || v === '';
  let bottom = 0;
  const reach = (r) => { if (r.width > 0 || r.height > 0) bottom = Math.max(bottom, r.bottom); };
  for (const e of doc.querySelectorAll('*')) {
    if (e.shadowRoot || e.localName.includes('-')) return unknown;
    const s = getComputedStyle(e);
    if (s.position === 'fixed' || s.position === 'sticky' || !none(s.boxShadow) || !none(s.textShadow) ||
        !none(s.filter) || !none(s.backdropFilter) || !none(s.outlineStyle) || !none(s.borderImageSource) ||
        !none(s.webkitBoxReflect) || s.textUnderlineOffset !== 'auto') {
      return unknown;
    }
    for (const p of ['::before', '::after']) {
      const c = getComputedStyle(e, p).content;
      if (c !== 'none' && c !== 'normal') return unknown;
    }
    if (e === root || e === body) {
      // They reach down to the window's bottom in quirks mode, and their
      // background is the whole window's.
      if (!white(s.backgroundColor) || !none(s.backgroundImage) || !none(s.borderBottomStyle)) return unknown;
      continue;
    }
    reach(e.getBoundingClientRect());
  }
  // Text may overflow the box it is in.
  const texts = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const range = doc.createRange();
  for (let t = texts.nextNode(); t; t = texts.nextNode()) {
    range.selectNodeContents(t);
    reach(range.getBoundingClientRect());
  }
  return bottom;
})())JS";

int RowsToCapture(const Json& answer, int window_height) {
  if (!answer.is_number()) return window_height;
  const double bottom = answer.get<double>();
  // Tested before the cast below, because converting NaN, infinity or a huge double to int is
  // undefined. The script's -1 ends here too.
  if (!std::isfinite(bottom) || bottom < 0 || bottom >= window_height) return window_height;
  // Rounding up keeps a partly covered row: 300.4 gives 301 + 128 = 429. In a 6000-row window 5900
  // gives 6028, which is held to 6000.
  const int rows = static_cast<int>(std::ceil(bottom)) + kWhiteMargin;
  return rows < window_height ? rows : window_height;
}

namespace {

// Counts the opaque white rows since the last row that is not.
class WhiteTail final : public raster::PixelSink {
 public:
  void Start(int width, int, int, int) override { width_ = width; }
  void Row(const void* pixels, raster::PixelLayout layout) override {
    // A single pixel of another colour sets the count back to 0, so after the last row it holds
    // just the white run at the bottom. Start does not reset it: one object serves one decode.
    rows_ = raster::AllOpaqueWhite(pixels, layout, static_cast<std::size_t>(width_)) ? rows_ + 1 : 0;
  }
  int rows() const { return rows_; }

 private:
  int width_ = 0;
  int rows_ = 0;
};

// Hands each row to two sinks.
class BothSinks final : public raster::PixelSink {
 public:
  BothSinks(raster::PixelSink& a, raster::PixelSink& b) : a_(a), b_(b) {}
  void Start(int width, int height, int min_x, int min_y) override {
    a_.Start(width, height, min_x, min_y);
    b_.Start(width, height, min_x, min_y);
  }
  void Row(const void* pixels, raster::PixelLayout layout) override {
    a_.Row(pixels, layout);
    b_.Row(pixels, layout);
  }

 private:
  raster::PixelSink& a_;
  raster::PixelSink& b_;
};

// A decoder whose first decode also counts the picture's white rows at the
// bottom; a second one (a conversion that reads the picture again) only decodes.
class WhiteCountingDecoder final : public platform::ImageDecoder {
 public:
  explicit WhiteCountingDecoder(platform::ImageDecoder& decoder) : decoder_(decoder) {}
  Status Decode(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) override {
    if (counted_) return decoder_.Decode(data, max_pixels, sink);
    // Set before decoding, so that a later decode never adds to a tail_ left half filled by a
    // failure; rows_ then stays 0.
    counted_ = true;
    BothSinks both(sink, tail_);
    const Status s = decoder_.Decode(data, max_pixels, both);
    if (s.ok()) rows_ = tail_.rows();
    return s;
  }
  int rows() const { return rows_; }

 private:
  platform::ImageDecoder& decoder_;
  WhiteTail tail_;
  bool counted_ = false;
  int rows_ = 0;  // of a decode that worked
};

}  // namespace

WhiteBottom CheckWhiteBottom(platform::ImageDecoder& decoder, std::string_view png,
                             const raster::RasterFormat* format) {
  WhiteBottom out;
  if (format == nullptr) {
    WhiteTail tail;
    // The picture is no larger than the window the browser was given.
    if (decoder.Decode(png, std::uint64_t{1} << 40, tail).ok()) out.rows = tail.rows();
    return out;
  }
  WhiteCountingDecoder counting(decoder);
  escpos::PixelBudget one_picture(escpos::kMaxPicturePixels);
  Result<std::string> raster = escpos::PictureRasterBytes(counting, png, one_picture, *format);
  // Taken even when the conversion failed: the count holds if the decode itself worked, while
  // raster_bytes stays empty.
  out.rows = counting.rows();
  if (raster.ok()) out.raster_bytes = std::move(raster).value();
  return out;
}

}  // namespace corvane::html
