#include "util/base64.h"

#include <array>

namespace corvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeReverse() {
  std::array<std::int8_t, 256> r{};
  // -1 marks bytes outside the alphabet. '=' and line breaks are among them, but Base64Decode
  // handles those before the lookup.
  for (auto& v : r) v = -1;
  for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return r;
}
constexpr auto kReverse = MakeReverse();

Error IllegalAt(std::size_t pos) { return MakeError("base64 no válido en el byte " + std::to_string(pos)); }

// Decodes text, handing each byte to put, in order; the rules are
// Base64Decode's.
template <typename Put>
Status Decode(std::string_view text, Put&& put) {
  std::uint32_t quad[4];
  int n = 0;           // symbols collected in the current quantum
  int pad = 0;         // '=' seen in the current quantum
  bool ended = false;  // a padded quantum has closed the data
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == '\r' || c == '\n') continue;
    if (ended) return IllegalAt(pos);
    if (c == '=') {
      // Padding may only stand in the third or fourth place of a quantum.
      if (n + pad < 2) return IllegalAt(pos);
      ++pad;
      if (n + pad == 4) {
        ended = true;
        put(static_cast<char>((quad[0] << 2) | (quad[1] >> 4)));
        if (n == 3) put(static_cast<char>((quad[1] << 4) | (quad[2] >> 2)));
        n = 0;
      }
      continue;
    }
    if (pad > 0) return IllegalAt(pos);
    const int v = kReverse[c];
    if (v < 0) return IllegalAt(pos);
    quad[n++] = static_cast<std::uint32_t>(v);
    if (n == 4) {
      std::uint32_t w = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
      put(static_cast<char>(w >> 16));
      put(static_cast<char>(w >> 8));
      put(static_cast<char>(w));
      n = 0;
    }
  }
  if (n != 0 || (pad != 0 && !ended)) return IllegalAt(text.size());
  return Status::Ok();
}

}  // namespace

void Base64Append(std::string& out, std::string_view s) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::size_t size = s.size();
  out.reserve(out.size() + (size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size - i == 1) {
    std::uint32_t v = data[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
}

std::string Base64Encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  Base64Append(out, std::string_view(reinterpret_cast<const char*>(data), size));
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  Status st = Decode(text, [&out](char c) { out.push_back(c); });
  if (!st.ok()) return st.error();
  return out;
}

Result<std::size_t> Base64DecodedSize(std::string_view text) {
  auto count = [](std::string_view part) -> Result<std::size_t> {
    std::size_t n = 0;
    Status st = Decode(part, [&n](char) { ++n; });
    if (!st.ok()) return st.error();
    return n;
  };
  // Stored jobs are tens of MB of whole quanta of the alphabet: those are
  // counted without the decoding loop, which then reads only the last
  // quantum (where padding may stand). Anything else takes the loop from the
  // start, for its exact error.
  const std::size_t body = text.size() > 4 ? (text.size() - 4) / 4 * 4 : 0;
  int outside = 0;
  for (std::size_t i = 0; i < body; ++i) outside |= kReverse[static_cast<unsigned char>(text[i])];
  if (outside >= 0) {
    Result<std::size_t> tail = count(text.substr(body));
    if (tail.ok()) return body / 4 * 3 + tail.value();
  }
  return count(text);
}

}  // namespace corvane
