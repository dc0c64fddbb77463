// Reading a whole file.
#pragma once

#include <string>

#include "util/result.h"

namespace corvane {

// Reads the file at path (UTF-8). Fails, with a text naming the path, when the
// file is missing or cannot be read.
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace corvane
