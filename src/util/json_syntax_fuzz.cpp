// Fuzzes the JSON checker against the library's reader: both must take the
// same texts, and a text either takes must parse within the parser's limits
// or be refused by them alone.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/json.h"
#include "util/json_syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool ours = corvane::IsWellFormedJson(text);
  if (ours != corvane::Json::accept(text.begin(), text.end())) std::abort();
  corvane::Result<corvane::Json> parsed = corvane::ParseJson(text);
  if (ours != parsed.ok() && !(ours && parsed.error().message.starts_with("json: demasiados"))) std::abort();
  return 0;
}
