// Reading a whole file.
#pragma once

#include <string>

namespace corvane {

// Reads the file at path (UTF-8) into out. Returns false, leaving out as it
// was, when the file is missing or cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace corvane
