// Fuzzes origin pattern matching: the input is a pattern, a NUL, and a text.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "security/glob.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A pattern that matches text exactly and nothing else.
std::string Literal(std::string_view text) {
  std::string p;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') p += '\\';
    p += c;
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = in.find('\0');
  const std::string_view pattern = in.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  std::optional<corvane::security::Glob> g = corvane::security::Glob::Compile(pattern);
  if (g) (void)g->Match(text);
  std::optional<corvane::security::Glob> literal = corvane::security::Glob::Compile(Literal(text));
  Check(literal.has_value() && literal->Match(text));
  return 0;
}
