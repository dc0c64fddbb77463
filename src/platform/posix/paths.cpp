/*
 * Works out the data folder from the environment and the program's folder from /proc. DataDirPath
 * only computes a path; DataDir also creates the folder, and returns the path whether or not that
 * succeeded.
 */
#include "platform/posix/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace corvane::platform {
namespace {

std::string Env(const char* name) {
  // A null pointer cannot become a std::string, so an unset variable reads as empty and
  // DataDirPath passes over both alike.
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

class PosixPaths final : public Paths {
 public:
  std::string DataDir() override {
    std::string dir = DataDirPath();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
  }

  std::string ExeDir() override {
    std::error_code ec;
    // The link names the running binary whatever the working folder is: /opt/app/bin gives
    // /opt/app.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return ".";
    return exe.parent_path().string();
  }
};

}  // namespace

std::string DataDirPath() {
  std::filesystem::path base;
  if (std::string appdata = Env("APPDATA"); !appdata.empty()) {
    base = appdata;
  } else if (std::string xdg = Env("XDG_DATA_HOME"); !xdg.empty()) {
    base = xdg;
  } else if (std::string home = Env("HOME"); !home.empty()) {
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return (base / "Corvane").string();
}

std::unique_ptr<Paths> MakePosixPaths() { return std::make_unique<PosixPaths>(); }

}  // namespace corvane::platform
