#include "util/read_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  out = ss.str();
  return true;
}

}  // namespace corvane
