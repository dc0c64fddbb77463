#include "util/file_url.h"

#include "util/hex.h"

namespace corvane {
namespace {

// Letters, digits and these stay as they are in a URL path; every other byte is
// written as %XX.
bool KeptInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string FileUrl(std::string_view url_path) {
  std::string url = "file://";
  for (char ch : url_path) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptInPath(c)) {
      url.push_back(static_cast<char>(c));
    } else {
      url += '%' + HexByteUpper(c);
    }
  }
  return url;
}

}  // namespace corvane
