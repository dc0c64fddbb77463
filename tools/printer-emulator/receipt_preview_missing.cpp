// Builds without FreeType, libqrencode and libzint (the Windows one) cannot
// draw; the emulator still serves, records and answers.
#include "printer-emulator/receipt_preview.h"

namespace corvane::emulator {

Result<std::unique_ptr<ReceiptPreview>> OpenReceiptPreview(const std::string&, int) {
  return MakeError(
      "esta compilación no dibuja recibos (sin FreeType, libqrencode ni libzint): --preview no está "
      "disponible");
}

}  // namespace corvane::emulator
