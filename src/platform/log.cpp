#include "platform/log.h"

#include <chrono>
#include <cstdio>

#include "util/hex.h"
#include "util/quote.h"
#include "util/time.h"
#include "util/utf8.h"

namespace corvane::platform {
namespace {

// Appends prefix and v as `digits` lowercase hexadecimal digits.
void AppendEscape(std::string& out, const char* prefix, unsigned v, int digits) {
  out += prefix;
  out += HexDigits(v, digits);
}

// The local date and time to the second, a space, the text and a line break.
std::string Stamped(std::string_view text) {
  const auto now = std::chrono::system_clock::now();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::string line = LocalLogStamp(secs);
  line += ' ';
  line.append(text);
  line += '\n';
  return line;
}

void WriteToErrorStream(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool Logger::OpenFile(Env& env, const std::string& path) {
  std::unique_ptr<AppendFile> f = env.OpenAppend(path);
  if (f == nullptr) return false;
  std::lock_guard<std::mutex> lock(mu_);
  file_ = std::move(f);
  return true;
}

void Logger::Line(std::string_view text) {
  const std::string line = Stamped(text);
  std::lock_guard<std::mutex> lock(mu_);
  if (file_ != nullptr) {
    file_->Append(line);
  } else {
    WriteToErrorStream(line);
  }
}

void Logger::ToErrorStream(std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  // Without a file the line went there already.
  if (file_ != nullptr) WriteToErrorStream(Stamped(text));
}

std::string LogSafe(std::string_view value, std::size_t max_chars) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size();) {
    // Tested before the next character is taken, so a value of exactly max_chars gets no mark. An
    // escape counts as one character.
    if (chars == max_chars) {
      out += "…[cortado]";
      return out;
    }
    ++chars;
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(value, i, cp);
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // Doubled so that a backslash in the value cannot pass for an escape written below.
    if (c == '\\') {
      // A genuine U+FFFD takes three bytes, so n == 1 means a byte that is not valid UTF-8.
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || (n == 1 && cp == kReplacementChar)) {
      AppendEscape(out, "\\x", c, 2);
    } else if (IsInvisible(cp)) {
      // Line breaks a viewer honours (NEL, U+2028/2029) and marks that reorder
      // or hide what follows would let a value forge or disguise a line.
      AppendEscape(out, "\\u", static_cast<unsigned>(cp), 4);
    } else {
      out.append(value.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace corvane::platform
