// Outside bytes, as a printer port receives them, through the reader and the
// drawing of every receipt they hold.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "receipt/escpos_reader.h"
#include "receipt/receipt_drawing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<corvane::receipt::ReceiptDrawer> drawer =
      std::move(corvane::receipt::NewReceiptDrawer(corvane::receipt::DefaultRegularFont(),
                                                   corvane::receipt::DefaultBoldFont()))
          .value();
  // The first byte picks a paper width, so narrow and odd ones are tried too.
  const int width = size > 0 ? 8 + data[0] * 4 : 576;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const corvane::receipt::Reading reading = corvane::receipt::ReadJob(bytes.substr(size > 0 ? 1 : 0), width);
  for (const corvane::receipt::Receipt& r : reading.receipts) {
    const corvane::receipt::Picture p = drawer->Draw(r);
    if (p.width != r.width || p.height > corvane::receipt::kMaxReceiptDots) __builtin_trap();
  }
  return 0;
}
