// The file operations behind the queue folder. A seam: tests slow down, fail
// or record them, the agent uses the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace corvane::queue {

class JobFiles {
 public:
  virtual ~JobFiles() = default;
  // Creates the folder and its parents; errors are ignored.
  virtual void MakeDir(const std::string& dir) = 0;
  // Returns the names of the folder's entries, sorted by name. A failure to
  // list leaves the names read so far.
  virtual std::vector<std::string> List(const std::string& dir) = 0;
  // Reads a whole file; a folder or an unreadable file is an error.
  virtual Result<std::string> Read(const std::string& path) = 0;
  // Replaces the file atomically: a crash leaves the old content or the new.
  // Errors carry the system's cause (see Error).
  virtual Status Replace(const std::string& path, std::string_view data) = 0;
  // Removes the file durably: a power cut does not bring it back. A missing
  // file is no error.
  virtual Status Remove(const std::string& path) = 0;
};

// The disk, through the platform's atomic replace; paths are UTF-8.
JobFiles& DiskJobFiles();

// dir joined with name.
std::string JoinPath(const std::string& dir, std::string_view name);

}  // namespace corvane::queue
