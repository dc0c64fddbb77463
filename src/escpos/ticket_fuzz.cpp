// Fuzzes ticket building from the JSON parameters a page sends, with the
// real picture decoder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "escpos/copies.h"
#include "escpos/limits.h"
#include "escpos/ticket.h"
#include "platform/native_env.h"
#include "platform/posix/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* decoder = corvane::platform::MakePosixImageDecoder().release();
  corvane::Result<corvane::Json> v =
      corvane::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v.ok()) return 0;
  corvane::Result<corvane::escpos::TicketParams> p = corvane::escpos::DecodeTicketParams(v.value());
  if (!p.ok()) return 0;
  static corvane::platform::NativeEnv files;
  corvane::escpos::TicketEnv env{*decoder, files};
  corvane::Result<std::string> ticket = corvane::escpos::BuildTicket(p.value(), env);
  if (!ticket.ok()) return 0;
  // Every ticket starts with the initialisation and stays within the bound.
  if (ticket.value().compare(0, 5, "\x1B\x40\x1B\x74\x13") != 0) std::abort();
  if (static_cast<std::int64_t>(ticket.value().size()) > corvane::escpos::kMaxJobBytes + 64 * 1024 * 1024) {
    std::abort();
  }
  (void)corvane::escpos::Repeat(std::move(ticket).value(), p->Copies);
  return 0;
}
