/*
 * Builds a ticket from a fixed list of operations. The small helpers start from Op, which sets the
 * kind in T, and fill in the fields their kind needs; the rest keep TicketOp's defaults.
 */
#include "escpos/tray_ticket.h"

namespace corvane::escpos {
namespace {

TicketOp Op(std::string t) {
  TicketOp op;
  op.T = std::move(t);
  return op;
}

TicketOp TextOp(std::string text, bool bold = false, std::int64_t size = 0) {
  TicketOp op = Op("text");
  op.Text = std::move(text);
  op.Align = "center";
  op.Bold = bold;
  op.Size = size;
  return op;
}

TicketOp ColumnsOp(std::string left, std::string right, bool bold = false, std::int64_t size = 0) {
  TicketOp op = Op("cols");
  op.Left = std::move(left);
  op.Right = std::move(right);
  op.Bold = bold;
  op.Size = size;
  return op;
}

TicketOp FeedOp(std::int64_t lines) {
  TicketOp op = Op("feed");
  op.FeedLines = lines;
  return op;
}

TicketOp QrOp(std::int64_t module_size, std::string data) {
  TicketOp op = Op("qr");
  op.ModuleSize = module_size;
  op.Data = std::move(data);
  return op;
}

}  // namespace

// Whatever is not set here keeps the default of TicketParams.
TicketParams TestTicketParams() {
  TicketParams p;
  p.Cut = true;
  // The sample amounts add up, 1,80 + 9,50 = 11,30, so a change to one price needs a new total.
  p.Lines = {
      TextOp("CORVANE", true, 2),
      TextOp("Prueba de impresión"),
      Op("line"),
      ColumnsOp("1x Café con leche", "1,80 €"),
      ColumnsOp("2x Ñoquis a la crema", "9,50 €"),
      Op("line"),
      ColumnsOp("TOTAL", "11,30 €", true, 2),
      FeedOp(1),
      QrOp(6, kTestTicketUrl),
      TextOp("¡Gracias por su visita!"),
  };
  return p;
}

}  // namespace corvane::escpos
