/*
 * Loads a file in binary mode through a string stream and turns a failed open into an error that
 * names the path.
 */
#include "util/read_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane {

Result<std::string> ReadWholeFile(const std::string& path) {
  // Cleared so that a nonzero value after the open is not left over from an earlier call.
  errno = 0;
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return MakeError("open " + path + ": " + (errno != 0 ? std::strerror(errno) : "no se pudo abrir"));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return MakeError("read " + path + ": error de lectura");
  return ss.str();
}

}  // namespace corvane
