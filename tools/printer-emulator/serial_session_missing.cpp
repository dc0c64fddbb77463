// Builds without pseudo-terminals (Windows): no serial printer.
#include "printer-emulator/printer_emulator.h"

namespace corvane::emulator {

Result<std::string> PrinterEmulator::StartSerial() {
  return MakeError("--serial solo está disponible en Linux");
}
void PrinterEmulator::Hold(bool) {}
void PrinterEmulator::Unplug() {}
void PrinterEmulator::CloseSerial() {}

}  // namespace corvane::emulator
