/*
 * Implements the queue folder's file operations on the real disk, listing through std::filesystem
 * and leaving folder creation, replacing and removal to the platform layer.
 */
#include "queue/job_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "util/read_file.h"

namespace corvane::queue {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

class Disk final : public JobFiles {
 public:
  void MakeDir(const std::string& dir) override { platform::MakeDirs(dir); }

  std::vector<std::string> List(const std::string& dir) override {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads do not throw; a failed open or step ends the loop.
    for (fs::directory_iterator it(fs::u8path(dir), ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(Utf8(it->path().filename()));
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
  }

  Result<std::string> Read(const std::string& path) override {
    const fs::path p = fs::u8path(path);
    std::error_code ec;
    // Also false when the path is missing or cannot be examined, so those cases return this error
    // too.
    if (!fs::is_regular_file(p, ec)) return MakeError("no es un archivo: " + path);
    return ReadWholeFile(path);
  }

  Status Replace(const std::string& path, std::string_view data) override {
    return platform::ReplaceFile(path, data, 0644);
  }

  Status Remove(const std::string& path) override { return platform::RemoveFile(path); }
};

}  // namespace

JobFiles& DiskJobFiles() {
  static Disk disk;
  return disk;
}

std::string JoinPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  // "queue" gives "queue/a.json", "queue/" gains no second slash, and an empty dir leaves the bare
  // name, not a path from the root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path.append(name);
  return path;
}

}  // namespace corvane::queue
