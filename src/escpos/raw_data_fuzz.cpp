// Fuzzes the raw print path: parameters as JSON, each piece decoded, copies.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "escpos/copies.h"
#include "escpos/raw_data.h"
#include "util/utf8.h"

namespace {

// abort() ends the process in release builds too, where assert would vanish under NDEBUG, so a
// broken property still surfaces as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

// The first byte picks a format, the rest is one piece's data.
void FuzzPiece(std::string_view in) {
  if (in.empty()) return;
  static constexpr std::string_view kFormats[] = {"hex", "HEX", "base64", "Base64", "", "text"};
  // The modulo keeps the index inside the six formats: a first byte of 0x08 gives 8 % 6 = 2, which
  // is "base64".
  const std::string_view format = kFormats[static_cast<unsigned char>(in[0]) % std::size(kFormats)];
  const std::string_view data = in.substr(1);
  corvane::Result<std::string> r = corvane::escpos::Decode("", format, data);
  if (format == "" || format == "text") {
    // Text always decodes, one byte per character.
    Check(r.ok() && r.value().size() == corvane::Utf8Length(data));
  } else if (r.ok() && (format == "hex" || format == "HEX")) {
    // Two digits make one byte once spaces are dropped, so "1 b4 0" has 4 digits and must give 2
    // bytes.
    std::size_t digits = 0;
    for (char c : data) digits += c != ' ';
    Check(r.value().size() * 2 == digits);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  FuzzPiece(in);
  corvane::Result<corvane::Json> v = corvane::ParseJson(in);
  if (!v.ok()) return 0;
  corvane::Result<corvane::escpos::PrintParams> p = corvane::escpos::DecodePrintParams(v.value());
  if (!p.ok()) return 0;
  corvane::Result<std::string> bytes = corvane::escpos::DecodeAll(p->Data);
  if (!bytes.ok()) return 0;
  // Read before the move below, which may leave the string empty.
  const std::size_t once = bytes.value().size();
  corvane::Result<std::string> job = corvane::escpos::Repeat(std::move(bytes).value(), p->Copies);
  // Counts below 2 still print once; a refused repeat is not an error here.
  if (job.ok()) Check(job.value().size() == once * static_cast<std::size_t>(p->Copies >= 2 ? p->Copies : 1));
  return 0;
}
