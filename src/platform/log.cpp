#include "platform/log.h"

#include <chrono>

#include "platform/files.h"
#include "util/time.h"

namespace corvane {

Logger::~Logger() {
  if (file_ != nullptr) std::fclose(file_);
}

bool Logger::OpenFile(const std::string& path) {
  std::FILE* f = platform::OpenAppend(path);
  if (f == nullptr) return false;
  std::lock_guard<std::mutex> lock(mu_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = f;
  return true;
}

void Logger::Line(std::string_view text) {
  const auto now = std::chrono::system_clock::now();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::string line = LocalLogStamp(secs);
  line += ' ';
  line.append(text);
  line += '\n';
  std::lock_guard<std::mutex> lock(mu_);
  std::FILE* out = file_ != nullptr ? file_ : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

std::string LogSafe(std::string_view value, std::size_t max_chars) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // Count characters, not bytes: UTF-8 continuation bytes join their lead.
    if ((c & 0xC0) != 0x80) {
      if (chars == max_chars) {
        out += "…[cortado]";
        return out;
      }
      ++chars;
    }
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace corvane
