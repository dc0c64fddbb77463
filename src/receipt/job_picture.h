// A whole job as one picture, the way a preview shows it: its receipts one
// under another, each cut a dashed line across the paper.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "receipt/receipt_drawing.h"

namespace corvane::receipt {

// The tallest picture of a job, in dots; what follows is left out and noted.
inline constexpr int kMaxJobPictureDots = 40000;

struct JobPicture {
  Picture picture;                 // as wide as the paper, at least one dot tall
  std::vector<std::string> notes;  // what was not drawn, each kind once
};

// Reads job as a printer of paper_dots does and draws every receipt with
// drawer.
JobPicture DrawJob(ReceiptDrawer& drawer, std::string_view job, int paper_dots);

}  // namespace corvane::receipt
