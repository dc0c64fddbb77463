/*
 * Answers a small part of the browser DevTools protocol over two inherited pipe descriptors, as
 * JSON messages that each end in a NUL. ServeDevTools first records what the process inherited,
 * then cuts the incoming bytes into messages and hands them one by one to a single Session, which
 * logs the message, builds a result and sends it. Screenshots are PNGs made here; their width
 * comes from an earlier metrics override for the same session id, so that override has to precede
 * the capture.
 */
#include "testing/win32/stand_in_devtools.h"

#include <io.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/win32/windows_api.h"
#include "testing/win32/handle_probe.h"
#include "util/base64.h"
#include "util/json.h"

namespace fs = std::filesystem;

namespace corvane::testing {
namespace {

// With --remote-debugging-pipe a browser reads commands from descriptor 3 and writes its answers
// to 4.
constexpr int kReadFd = 3;
constexpr int kWriteFd = 4;
constexpr int kWindowRows = 6000;

// The CRC-32 that PNG chunks carry, in its reflected form; the table is built once, on the first
// call.
std::uint32_t Crc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the CRC covers type and data. IEND, for example, has
// length 0 but a CRC over its four letters.
void Chunk(std::string& png, const char* type, const std::string& data) {
  PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  PutBigEndian(png, Crc32(body));
}

// A zlib stream of stored blocks: no compression, which a test needs none of.
std::string StoredZlib(const std::string& raw) {
  // Read as one number the header is 0x7801 = 30721 = 31 * 991; zlib requires a multiple of 31.
  std::string z = "\x78\x01";
  std::size_t at = 0;
  // The body runs at least once, so empty input still gets its one final block of length 0.
  do {
    // A stored block has a 16-bit length. 70000 bytes become blocks of 65535 and 4465, and only
    // the second carries the final flag.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    z.push_back(at + n == raw.size() ? 1 : 0);
    // Length and complement go low byte first: 4465 is 0x1171, written 71 11 8E EE.
    const std::uint16_t len = static_cast<std::uint16_t>(n);
    const std::uint16_t nlen = static_cast<std::uint16_t>(~len);
    z.push_back(static_cast<char>(len & 0xFF));
    z.push_back(static_cast<char>(len >> 8));
    z.push_back(static_cast<char>(nlen & 0xFF));
    z.push_back(static_cast<char>(nlen >> 8));
    z.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes; unlike the block lengths, it is stored high byte first.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(z, (b << 16) | a);
  return z;
}

// width × rows of 8-bit grey, white but for black rows 2 and 3.
std::string Screenshot(int width, int rows) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(rows) * (width + 1));
  for (int y = 0; y < rows; ++y) {
    raw.push_back('\0');  // no filter
    raw.append(static_cast<std::size_t>(width), y == 2 || y == 3 ? '\0' : '\xFF');
  }
  std::string header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(rows));
  // The explicit count of 5 keeps the zero bytes; without it the string would end at the first
  // one.
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  std::string png = "\x89PNG\r\n\x1A\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", StoredZlib(raw));
  Chunk(png, "IEND", "");
  return png;
}

const char* HandleType(HANDLE h) {
  switch (::GetFileType(h)) {
    case FILE_TYPE_DISK:
      return "disk";
    case FILE_TYPE_CHAR:
      return "char";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      return "unknown";
  }
}

// What this process got from its parent: its C runtime descriptors, and
// whether a handle of the parent's that it should not have is open here.
// Looked at before any file of its own is open.
void RecordInheritance(const fs::path& here) {
  std::ostringstream out;
  out << "pid " << ::GetCurrentProcessId() << '\n';
  for (int fd = 0; fd < 64; ++fd) {
    const intptr_t h = ::_get_osfhandle(fd);
    // -1 stands for a descriptor that is not open, -2 for one with no stream behind it.
    if (h != -1 && h != -2) out << fd << ' ' << HandleType(reinterpret_cast<HANDLE>(h)) << '\n';
  }
  std::wifstream agent(here / L"agent-handle.txt");
  unsigned long long value = 0;
  std::wstring name;
  // The file holds a decimal handle value and a name without spaces. If it is absent, no
  // agent-file line is written.
  if (agent >> value >> name) {
    const bool held = HoldsFile(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)), name);
    out << "agent-file " << (held ? "held" : "not held") << '\n';
  }
  std::ofstream(here / L"fds.txt", std::ios::binary) << out.str();
}

// The NUL ends the message for the reader. _write may take only part of the bytes, hence the loop.
bool SendAll(const std::string& message) {
  const std::string framed = message + '\0';
  std::size_t at = 0;
  while (at < framed.size()) {
    const int n = ::_write(kWriteFd, framed.data() + at, static_cast<unsigned>(framed.size() - at));
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// An id of the stand-in's: a letter for its kind before what it belongs to.
// (Built by append: GCC 12 sees an overlapping copy in "C" + std::string.)
std::string Named(char kind, const std::string& of) {
  std::string id(1, kind);
  id.append(of);
  return id;
}

class Session {
 public:
  Session(const fs::path& here, std::string mode)
      : log_(here / L"log.txt", std::ios::binary), mode_(std::move(mode)) {}

  // False when the stand-in should stop: told to close, or told to die.
  bool Answer(const Json& m) {
    const std::string method = m.value("method", "");
    const Json params = m.value("params", Json::object());
    const std::string session = m.value("sessionId", "");
    // std::endl flushes each line at once: neither std::exit nor the endless sleep below runs the
    // destructor that would otherwise write it out.
    log_ << method << ' ' << (session.empty() ? "-" : session) << std::endl;
    // No reply is sent to this one; false ends the serving loop.
    if (method == "Browser.close") return false;
    if (method == "Page.navigate" && mode_ == "die-on-navigate") std::exit(1);
    if (method == "Page.navigate" && mode_ == "hang-on-navigate") {
      ::Sleep(INFINITE);
    }
    Json result = ResultOf(method, params, session);
    if (!SendAll(DumpCompact(Json{{"id", m.value("id", 0)}, {"result", std::move(result)}}))) return false;
    // The budget counts as spent at once: the event follows directly after the reply. A policy
    // without a budget brings no event.
    if (method == "Emulation.setVirtualTimePolicy" && params.contains("budget")) {
      return SendAll(DumpCompact(Json{{"method", "Emulation.virtualTimeBudgetExpired"},
                                      {"params", Json::object()},
                                      {"sessionId", session}}));
    }
    return true;
  }

 private:
  // Ids nest, so each tells where it came from: the first context is C1, its target TC1, the
  // session STC1 and the frame FSTC1.
  Json ResultOf(const std::string& method, const Json& params, const std::string& session) {
    if (method == "Target.createBrowserContext")
      return {{"browserContextId", Named('C', std::to_string(++contexts_))}};
    if (method == "Target.createTarget")
      return {{"targetId", Named('T', params.value("browserContextId", ""))}};
    if (method == "Target.attachToTarget") return {{"sessionId", Named('S', params.value("targetId", ""))}};
    if (method == "Emulation.setDeviceMetricsOverride") {
      widths_[session] = params.value("width", 0);
      return Json::object();
    }
    if (method == "Emulation.setVirtualTimePolicy") return Json::object();
    if (method == "Page.navigate") return {{"frameId", Named('F', session)}};
    if (method == "Page.createIsolatedWorld") return {{"executionContextId", 7}};
    if (method == "Runtime.evaluate") return {{"result", {{"type", "number"}, {"value", 4}}}};
    if (method == "Page.captureScreenshot") {
      const Json clip = params.value("clip", Json::object());
      // Only the clip's height matters, its offset and width being ignored; without one the image
      // has kWindowRows rows.
      const int rows = clip.value("height", kWindowRows);
      const std::string png = Screenshot(widths_[session], rows);
      return {{"data", Base64Encode(png)}};
    }
    // Other methods get their parameters back instead of an error.
    return {{"echo", params}};
  }

  std::ofstream log_;
  const std::string mode_;
  int contexts_ = 0;
  std::map<std::string, int> widths_;
};

// An absent or empty file gives an empty mode, which matches no special case in Answer.
std::string ModeOf(const fs::path& here) {
  std::ifstream in(here / L"pipe-mode.txt");
  std::string mode;
  in >> mode;
  return mode;
}

}  // namespace

int ServeDevTools(const fs::path& here) {
  // Has to come before the Session, whose log file would otherwise take up a descriptor and appear
  // in the list.
  RecordInheritance(here);
  Session session(here, ModeOf(here));
  std::string pending;
  char buf[65536];
  while (true) {
    const int n = ::_read(kReadFd, buf, sizeof buf);
    if (n <= 0) return 0;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // A read can end inside a message or bring several. With "A", NUL, "B", NUL, "C" pending, A
    // and B are answered and C waits for more bytes.
    for (std::size_t end; (end = pending.find('\0', start)) != std::string::npos; start = end + 1) {
      Result<Json> m = ParseJson(std::string_view(pending).substr(start, end - start));
      // Exit code 4 means a message that did not parse; a close request or a failed send gives 0.
      if (!m.ok() || !session.Answer(m.value())) return m.ok() ? 0 : 4;
    }
    // start is just past the last NUL found, or 0 if there was none, so an unfinished message
    // stays whole.
    pending.erase(0, start);
  }
}

}  // namespace corvane::testing
