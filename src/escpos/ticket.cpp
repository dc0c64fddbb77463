#include "escpos/ticket.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "escpos/builder.h"
#include "escpos/copies.h"
#include "escpos/cp858.h"
#include "escpos/decode_image.h"
#include "escpos/limits.h"
#include "escpos/print_width.h"
#include "util/base64.h"
#include "util/utf8.h"

namespace corvane::escpos {
namespace {

constexpr std::int64_t kLogoMaxDots = 320;

// Magnification as printed: 0 means 1, and style clamps to 1..8. Columns are
// counted at the printed size too, so a size of 20 lays them out at 8.
std::int64_t PrintedSize(std::int64_t size) { return size == 0 ? 1 : std::clamp<std::int64_t>(size, 1, 8); }

// Reads a whole file of at most max bytes; nullopt when missing, unreadable or larger.
std::optional<std::string> ReadSmallFile(const std::string& path, std::int64_t max) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string data;
  char chunk[64 * 1024];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    data.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (static_cast<std::int64_t>(data.size()) > max) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return data;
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

Result<TicketParams> DecodeTicketParams(const Json& v) {
  TicketParams p;
  ObjectDecoder d(v, "ticketParams");
  d.Custom("printer", [&](const Json& m) { return target::ReadTarget(m, p.Printer); });
  d.Int("width", p.Width);
  d.Int("widthDots", p.WidthDots);
  d.Array("lines", "TicketOp", [&](const Json& e) {
    TicketOp op;
    Status s = ReadTicketOp(e, op);
    p.Lines.push_back(std::move(op));
    return s;
  });
  d.Bool("logo", p.Logo);
  d.Bool("cut", p.Cut);
  d.Bool("openDrawer", p.OpenDrawer);
  d.Int("copies", p.Copies);
  d.String("job", p.Job);
  if (!d.status().ok()) return d.status().error();
  return p;
}

void Builder::Apply(const TicketOp& op, platform::ImageDecoder* images) {
  const std::string& t = op.T;
  if (t.empty() || t == "text") {
    Align(op.Align);
    Style(op.Bold, op.Underline, PrintedSize(op.Size));
    std::string_view rest = op.Text;
    for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1)) {
      Text(rest.substr(0, nl));
    }
    Text(rest);
    Reset();
  } else if (t == "cols") {
    ApplyColumns(op);
  } else if (t == "line") {
    ApplyRule(op);
  } else if (t == "feed") {
    Feed(op.FeedLines);
  } else if (t == "qr") {
    Align(op.Align);
    if (op.Align.empty()) Align("center");
    QR(op.Data, op.ModuleSize);
    Reset();
  } else if (t == "barcode") {
    Align("center");
    Barcode(op.Data);
    Text("");
    Reset();
  } else if (t == "image") {
    ApplyImage(op, images);
  } else if (t == "cut") {
    Cut();
  } else if (t == "drawer") {
    Drawer();
  }
}

void Builder::ApplyColumns(const TicketOp& op) {
  const std::int64_t s = PrintedSize(op.Size);
  const std::int64_t c = width_ / s;
  std::string_view left = op.Left;
  std::int64_t nl = static_cast<std::int64_t>(Utf8Length(left));
  const std::int64_t nr = static_cast<std::int64_t>(Utf8Length(op.Right));
  if (c < nl + nr + 1) {
    const std::int64_t k = std::min(nl, std::max<std::int64_t>(c - nr - 1, 1));
    left = Utf8Prefix(left, static_cast<std::size_t>(k));
    nl = k;
  }
  std::string line(left);
  line.append(static_cast<std::size_t>(std::max<std::int64_t>(c - nl - nr, 1)), ' ');
  line += op.Right;
  Align("left");
  Style(op.Bold, op.Underline, s);
  Text(line);
  Reset();
}

void Builder::ApplyRule(const TicketOp& op) {
  char32_t c = '-';
  if (!op.Char.empty()) DecodeUtf8(op.Char, 0, c);
  Align("left");
  buf_.append(static_cast<std::size_t>(std::max<std::int64_t>(width_, 0)), static_cast<char>(CP858Byte(c)));
  buf_ += '\n';
}

void Builder::ApplyImage(const TicketOp& op, platform::ImageDecoder* images) {
  std::string_view data = op.Data;
  if (data.starts_with("data:")) {
    if (std::size_t comma = data.find(','); comma != std::string_view::npos) data.remove_prefix(comma + 1);
  }
  Result<std::string> bytes = Base64Decode(data);
  if (!bytes.ok()) return;
  Result<std::string> bands = PictureBands(images, bytes.value(), op.MaxWidth, op.Dither);
  if (!bands.ok()) return;
  Align(op.Align.empty() ? "center" : op.Align);
  Bands(bands.value());
  Reset();
}

Result<std::string> BuildTicket(const TicketParams& params, const TicketEnv& env) {
  const Result<std::int64_t> width = PrintWidth(params.WidthDots, env.width_dots);
  if (!width.ok()) return width.error();
  const std::int64_t dots = width.value();
  if (params.Width > kMaxLineChars) {
    return MakeError("width: " + std::to_string(params.Width) + " supera el máximo de " +
                     std::to_string(kMaxLineChars) + " caracteres por línea");
  }
  Builder b = NewBuilder(params.Width, dots);

  if (params.Logo && !env.logo_path.empty()) {
    // A missing, unreadable or undecodable logo is left out without a word.
    if (std::optional<std::string> file = ReadSmallFile(env.logo_path, kMaxJobBytes)) {
      if (Result<std::string> logo =
              b.PictureBands(env.images, *file, std::min(b.dots(), kLogoMaxDots), true);
          logo.ok()) {
        b.Align("center");
        b.Bands(logo.value());
        b.Reset();
        b.Feed(1);
      }
    }
  }
  // Each operation adds a bounded amount, so checking after each keeps the
  // stream near the bound even for a flood of small pictures or rules.
  for (const TicketOp& op : params.Lines) {
    b.Apply(op, env.images);
    if (Status s = CheckJobSize(static_cast<std::int64_t>(b.Bytes().size())); !s.ok()) return s.error();
  }
  if (params.OpenDrawer) b.Drawer();
  if (params.Cut) {
    b.Feed(3);
    b.Cut();
  }
  return std::move(b).TakeBytes();
}

}  // namespace corvane::escpos
