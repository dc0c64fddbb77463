/*
 * Turns the kernel's two TCP socket tables into rows of local end, remote end and user id.
 * ProcNetTcpRows reads the tables one after the other and keeps the lines that ParseProcNetTcpLine
 * accepts; that one splits a line on spaces, then hands both addresses to ParseEnd. A line that
 * fails at any step is dropped without a report, and nothing is kept between calls.
 */
#include "platform/posix/proc_net_tcp.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

namespace corvane::platform {
namespace {

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <typename T>
bool Hex(std::string_view text, T& out) {
  // The end check refuses trailing characters; an empty text or a value too large for T sets ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:C350": the address as the kernel keeps it, printed as a 32-bit
// word of this machine's byte order, then the port in host order. IPv6 is
// four such words; only a v4-mapped address (::ffff:a.b.c.d) is taken.
std::optional<TcpEnd> ParseEnd(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view address = text.substr(0, colon);
  TcpEnd end;
  if (!Hex(text.substr(colon + 1), end.port)) return std::nullopt;
  std::uint32_t words[4] = {};
  if (address.size() == 8) {
    if (!Hex(address, words[3])) return std::nullopt;
  } else if (address.size() == 32) {
    for (int w = 0; w < 4; ++w) {
      if (!Hex(address.substr(8 * w, 8), words[w])) return std::nullopt;
    }
    // On a little-endian machine the mapped prefix prints as FFFF0000, which ntohl turns into
    // 0xFFFF.
    if (words[0] != 0 || words[1] != 0 || ntohl(words[2]) != 0xFFFF) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Both forms leave the IPv4 part in the last word: 0100007F, read on a little-endian machine,
  // becomes 0x7F000001.
  end.address = ntohl(words[3]);
  return end;
}

}  // namespace

std::optional<OwnerRow> ParseProcNetTcpLine(std::string_view line) {
  // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
  const std::vector<std::string_view> f = Fields(line);
  // The header starts with "sl", without a colon. The uid is the eighth field, f[7].
  if (f.size() < 8 || f[0].empty() || f[0].back() != ':') return std::nullopt;
  const std::optional<TcpEnd> local = ParseEnd(f[1]), remote = ParseEnd(f[2]);
  std::uint64_t uid = 0;
  const auto [end, ec] = std::from_chars(f[7].data(), f[7].data() + f[7].size(), uid);
  if (!local || !remote || ec != std::errc() || end != f[7].data() + f[7].size()) return std::nullopt;
  return OwnerRow{*local, *remote, uid};
}

std::vector<OwnerRow> ProcNetTcpRows() {
  std::vector<OwnerRow> rows;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    // A table that cannot be opened yields no lines, so the other still counts.
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
      if (std::optional<OwnerRow> row = ParseProcNetTcpLine(line)) rows.push_back(*row);
    }
  }
  return rows;
}

}  // namespace corvane::platform
