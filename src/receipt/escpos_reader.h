// Reads an ESC/POS job the way a receipt printer does, keeping the printer's
// state (alignment, sizes, emphasis, bar code and QR settings) from command to
// command, and tells what each receipt shows. Any byte stream is accepted: a
// command it does not draw becomes a visible marker and a note, never silence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "receipt/receipt.h"

namespace corvane::receipt {

struct Reading {
  std::vector<Receipt> receipts;   // one per cut; a job's end closes the last
  std::vector<std::string> notes;  // what was not drawn, each kind once
};

// The tallest receipt drawn, in dots (about five metres of paper); what
// follows is left out and noted.
inline constexpr int kMaxReceiptDots = 40000;

// paper_dots: the printable width (576 on 80 mm paper).
Reading ReadJob(std::string_view bytes, int paper_dots);

}  // namespace corvane::receipt
