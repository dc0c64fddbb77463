#include "util/read_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace corvane {

Result<std::string> ReadWholeFile(const std::string& path) {
  errno = 0;
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return MakeError("open " + path + ": " + (errno != 0 ? std::strerror(errno) : "no se pudo abrir"));
  // Read at once into a string of the file's size (stored jobs run to tens of
  // MB); a file that grows meanwhile is read on to its end.
  std::string text;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), size);
    text.resize(static_cast<std::size_t>(in.gcount()));
  }
  char chunk[65536];
  while (in.good()) {
    in.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return MakeError("read " + path + ": error de lectura");
  return text;
}

}  // namespace corvane
