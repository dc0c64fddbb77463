/*
 * Reads single ticket operations from JSON and turns each into Builder calls. ReadTicketOp fills
 * one struct for all types, and ApplyTicketOp picks the branch by exact type name. Text, columns,
 * codes and pictures end with Reset, so their alignment and style do not carry over to the next
 * operation; a rule sets left alignment and leaves it there.
 */
#include "escpos/ticket_op.h"

#include <algorithm>

#include "escpos/builder.h"
#include "escpos/limits.h"
#include "util/base64.h"
#include "util/utf8.h"

namespace corvane::escpos {
namespace {

// Magnification as printed: 0 means 1, and style clamps to 1..8. Columns are
// counted at the printed size too, so a size of 20 lays them out at 8.
std::int64_t PrintedSize(std::int64_t size) {
  return size == 0 ? 1 : std::clamp<std::int64_t>(size, 1, kMaxTextSize);
}

void ApplyColumns(Builder& b, const TicketOp& op) {
  const std::int64_t s = PrintedSize(op.Size);
  // Larger characters leave fewer columns: width 48 at size 2 gives 24, so "TOTAL" and a right
  // side of 7 characters get 24 - 5 - 7 = 12 spaces.
  const std::int64_t c = b.width() / s;
  std::string_view left = op.Left;
  std::int64_t nl = static_cast<std::int64_t>(Utf8Length(left));
  const std::int64_t nr = static_cast<std::int64_t>(Utf8Length(op.Right));
  if (c < nl + nr + 1) {
    // Only the left side is cut, keeping a column free for the gap: with 10 and 3 characters in 8
    // columns, 8 - 3 - 1 = 4 remain. When the right side alone is too wide one character stays, or
    // none if left was empty.
    const std::int64_t k = std::min(nl, std::max<std::int64_t>(c - nr - 1, 1));
    left = Utf8Prefix(left, static_cast<std::size_t>(k));
    nl = k;
  }
  std::string line(left);
  // At least one space, even if the line then overflows.
  line.append(static_cast<std::size_t>(std::max<std::int64_t>(c - nl - nr, 1)), ' ');
  line += op.Right;
  b.Align("left");
  b.Style(op.Bold, op.Underline, s);
  b.Text(line);
  b.Reset();
}

void ApplyRule(Builder& b, const TicketOp& op) {
  char32_t c = '-';
  // Only the first character counts, so "*+" draws a rule of "*".
  if (!op.Char.empty()) DecodeUtf8(op.Char, 0, c);
  b.Align("left");
  b.Rule(c);
}

void ApplyImage(Builder& b, const TicketOp& op, platform::ImageDecoder& images) {
  std::string_view data = op.Data;
  if (data.starts_with("data:")) {
    if (std::size_t comma = data.find(','); comma != std::string_view::npos) data.remove_prefix(comma + 1);
  }
  Result<std::string> bytes = Base64Decode(data);
  if (!bytes.ok()) return;
  Result<std::string> raster_bytes = b.PictureRasterBytes(images, bytes.value(), op.MaxWidth, op.Dither);
  if (!raster_bytes.ok()) return;
  // Alignment waits until the picture is converted, so a failed one appends nothing.
  b.Align(op.Align.empty() ? "center" : op.Align);
  b.RasterBytes(raster_bytes.value());
  b.Reset();
}

}  // namespace

Status ReadTicketOp(const Json& v, TicketOp& op) {
  ObjectDecoder d(v, "TicketOp");
  d.String("t", op.T);
  d.String("text", op.Text);
  d.String("left", op.Left);
  d.String("right", op.Right);
  d.String("align", op.Align);
  d.Bool("bold", op.Bold);
  d.Bool("underline", op.Underline);
  d.Int("size", op.Size);
  std::int64_t n = 0;
  d.Int("n", n);
  d.String("data", op.Data);
  d.String("char", op.Char);
  d.Bool("dither", op.Dither);
  // Members may come in any order, so `n` is placed once the type is known.
  if (op.T == "qr") {
    op.ModuleSize = n;
  } else if (op.T == "feed") {
    op.FeedLines = n;
  } else if (op.T == "image") {
    op.MaxWidth = n;
  }
  return d.status();
}

void ApplyTicketOp(Builder& b, const TicketOp& op, platform::ImageDecoder& images) {
  const std::string& t = op.T;
  if (t.empty() || t == "text") {
    b.Align(op.Align);
    b.Style(op.Bold, op.Underline, PrintedSize(op.Size));
    std::string_view rest = op.Text;
    for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1)) {
      b.Text(rest.substr(0, nl));
    }
    // The rest is sent even when empty: "a\nb\n" prints a, b and a blank line.
    b.Text(rest);
    b.Reset();
  } else if (t == "cols") {
    ApplyColumns(b, op);
  } else if (t == "line") {
    ApplyRule(b, op);
  } else if (t == "feed") {
    b.Feed(op.FeedLines);
  } else if (t == "qr") {
    b.Align(op.Align);
    if (op.Align.empty()) b.Align("center");
    b.QR(op.Data, op.ModuleSize);
    b.Reset();
  } else if (t == "barcode") {
    b.Align("center");
    b.Barcode(op.Data);
    // Ends the barcode's line with a line feed.
    b.Text("");
    b.Reset();
  } else if (t == "image") {
    ApplyImage(b, op, images);
  } else if (t == "cut") {
    b.Cut();
  } else if (t == "drawer") {
    b.Drawer();
  }
}

}  // namespace corvane::escpos
