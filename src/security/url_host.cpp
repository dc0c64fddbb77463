/*
 * Extracts the host from a web origin by narrowing string views step by step. OriginHost first
 * checks control characters and percent escapes over the whole text, then cuts off the scheme, the
 * path, the user part and the port, and decodes the host last. The helpers rely on that order,
 * since they accept '%' without looking at what follows it.
 */
#include "security/url_host.h"

#include "util/hex.h"

namespace corvane::security {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// unreserved and sub-delims of RFC 3986; bytes of UTF-8 text are let through
// as an IRI would.
bool IsHostChar(char c) {
  if (IsAlpha(c) || IsDigit(c) || static_cast<unsigned char>(c) >= 0x80) return true;
  return std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool IsSchemeChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; }

// Checks the characters of a reg-name, userinfo or IP literal; '%' escapes were
// checked for the whole reference before.
Status CheckChars(std::string_view s, std::string_view extra, const char* what) {
  for (char c : s) {
    if (c == '%' || IsHostChar(c) || extra.find(c) != std::string_view::npos) continue;
    return MakeError(std::string("carácter no válido en ") + what);
  }
  return Status::Ok();
}

// Requires two hex digits after every '%', which OriginHost has already checked; otherwise the
// reads at i + 1 and i + 2 could run past the end. "%41" gives 4 * 16 + 1 = 65, the letter A.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

Status CheckPort(std::string_view port) {
  for (char c : port) {
    if (!IsDigit(c)) return MakeError("puerto no válido");
  }
  return Status::Ok();
}

}  // namespace

Result<std::string> OriginHost(std::string_view origin) {
  for (std::size_t i = 0; i < origin.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(origin[i]);
    if (c < 0x20 || c == 0x7F) return MakeError("carácter de control en la URL");
    if (c == '%' &&
        (i + 2 >= origin.size() || HexDigitValue(origin[i + 1]) < 0 || HexDigitValue(origin[i + 2]) < 0)) {
      return MakeError("secuencia de escape no válida");
    }
  }

  // A scheme is what comes before the first ':' that precedes any '/', '?' or
  // '#'. A relative reference may not have a ':' in its first segment.
  std::string_view rest = origin;
  const std::size_t delim = origin.find_first_of(":/?#");
  if (delim != std::string_view::npos && origin[delim] == ':') {
    const std::string_view scheme = origin.substr(0, delim);
    if (scheme.empty()) return MakeError("falta el esquema");
    if (!IsAlpha(scheme[0])) return MakeError("esquema no válido");
    for (char c : scheme) {
      if (!IsSchemeChar(c)) return MakeError("esquema no válido");
    }
    rest = origin.substr(delim + 1);
  }

  // "null" ends here with an empty host, and so does "localhost:9100", where "localhost" was taken
  // as the scheme.
  if (rest.substr(0, 2) != "//") return std::string();
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));

  // The last '@' separates the user part. An earlier one stays inside that part and is rejected
  // there, so "a@b@c" fails.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    if (Status st = CheckChars(authority.substr(0, at), ":", "el usuario"); !st.ok()) return st.error();
    authority = authority.substr(at + 1);
  }

  std::string_view host;
  // Colons inside brackets belong to the address: "[::1]:80" gives the host "::1" and leaves ":80"
  // for the port check.
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return MakeError("falta ']' en el host");
    host = authority.substr(1, close - 1);
    if (Status st = CheckChars(host, ":", "el host"); !st.ok()) return st.error();
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return MakeError("carácter no válido tras ']'");
      if (Status st = CheckPort(after.substr(1)); !st.ok()) return st.error();
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      if (Status st = CheckPort(authority.substr(colon + 1)); !st.ok()) return st.error();
    }
    // No extra characters are allowed here, so "a:b:80" fails: the last colon splits off 80, and
    // "a:b" still holds a colon.
    if (Status st = CheckChars(host, "", "el host"); !st.ok()) return st.error();
  }
  return PercentDecode(host);
}

}  // namespace corvane::security
