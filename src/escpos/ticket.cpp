/*
 * Turns a page's JSON into ticket parameters and those into one byte stream. BuildTicket checks
 * both widths before it makes a Builder, then lets the Builder collect the logo, the operations,
 * the drawer pulse and the cut in that order. A picture that fails costs its own output and not
 * the ticket, while a passed bound ends the build with an error.
 */
#include "escpos/ticket.h"

#include <algorithm>

#include "escpos/builder.h"
#include "escpos/copies.h"
#include "escpos/limits.h"
#include "escpos/print_width.h"

namespace corvane::escpos {
namespace {

// A cap and not a fixed width: on 256 printable dots the logo gets 256.
constexpr std::int64_t kLogoMaxDots = 320;

}  // namespace

Result<TicketParams> DecodeTicketParams(const Json& v) {
  TicketParams p;
  ObjectDecoder d(v, "ticketParams");
  d.Custom("printer", [&](const Json& m) { return target::ReadTarget(m, p.Printer); });
  d.Int("width", p.Width);
  d.Int("widthDots", p.WidthDots);
  d.Array("lines", "TicketOp", [&](const Json& e) {
    TicketOp op;
    Status s = ReadTicketOp(e, op);
    // Kept even when reading failed: the status returned next makes d fail, and p is then dropped.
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

bool HasPictures(const TicketParams& params, const TicketEnv& env) {
  // Must stay the same condition as the one BuildTicket uses for the logo.
  if (params.Logo && !env.logo_path.empty()) return true;
  return std::any_of(params.Lines.begin(), params.Lines.end(),
                     [](const TicketOp& op) { return op.T == "image"; });
}

Result<std::string> BuildTicket(const TicketParams& params, const TicketEnv& env) {
  const Result<std::int64_t> width = PrintWidth(params.WidthDots, env.width_dots);
  if (!width.ok()) return width.error();
  const std::int64_t dots = width.value();
  // Zero and below pass, as they mean the default width.
  if (params.Width > kMaxLineChars) {
    return MakeError("width: " + std::to_string(params.Width) + " supera el máximo de " +
                     std::to_string(kMaxLineChars) + " caracteres por línea");
  }
  Builder b = NewBuilder(params.Width, dots);

  if (params.Logo && !env.logo_path.empty()) {
    // A missing, unreadable or undecodable logo is left out without a word.
    Result<std::string> file = env.files.ReadFile(env.logo_path);
    if (file.ok() && static_cast<std::int64_t>(file->size()) <= kMaxJobBytes) {
      // Converted before anything is appended, so a bad logo leaves no alignment command behind.
      if (Result<std::string> logo =
              b.PictureRasterBytes(env.images, file.value(), std::min(b.dots(), kLogoMaxDots), true);
          logo.ok()) {
        b.Align("center");
        b.RasterBytes(logo.value());
        b.Reset();
        b.Feed(1);
      }
    }
  }
  // Each operation adds a bounded amount, so checking after each keeps the
  // stream near the bound even for a flood of small pictures or rules.
  for (const TicketOp& op : params.Lines) {
    ApplyTicketOp(b, op, env.images);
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
