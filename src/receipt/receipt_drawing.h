// Draws receipts dot for dot as the paper shows them: text with a monospaced
// TrueType font at the printer's character cells, QR codes and bar codes from
// their data, pictures as they came.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "receipt/receipt.h"
#include "util/result.h"

namespace corvane::receipt {

// One byte per dot, row after row: 1 black, 0 white.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dots;

  bool Black(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x] != 0; }
};

class ReceiptDrawer {
 public:
  virtual ~ReceiptDrawer() = default;
  // The whole receipt, as wide as its paper; never taller than
  // kMaxReceiptDots. A block that cannot be drawn (a QR code with too much
  // data, bars wider than the paper) is drawn as a marker.
  virtual Picture Draw(const Receipt& receipt) = 0;
};

// A drawer whose text uses these TrueType files (regular and bold), or an
// error when they cannot be read.
Result<std::unique_ptr<ReceiptDrawer>> NewReceiptDrawer(const std::string& regular_font,
                                                        const std::string& bold_font);
// The same from the files' bytes, read by whoever knows how to reach them.
Result<std::unique_ptr<ReceiptDrawer>> NewReceiptDrawerOf(std::string regular_font, std::string bold_font);

// The fonts of the system's DejaVu Sans Mono package.
std::string DefaultRegularFont();
std::string DefaultBoldFont();

}  // namespace corvane::receipt
