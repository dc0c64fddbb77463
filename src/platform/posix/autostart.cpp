#include "platform/posix/autostart.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvane::platform {
namespace {

std::string EnvVar(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::string RunningExecutable() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// An entry for every session, as a package installs it: the first
// autostart/Corvane.desktop in XDG_CONFIG_DIRS (default /etc/xdg).
bool SystemEntryPresent() {
  std::string dirs = EnvVar("XDG_CONFIG_DIRS");
  if (dirs.empty()) dirs = "/etc/xdg";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && IsFile(dir + "/autostart/Corvane.desktop")) return true;
    start = end + 1;
  }
  return false;
}

// A user's entry of the same name overrides the system one; Hidden=true in it
// switches the system one off for that user.
bool HiddenEntry(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Hidden=true") return true;
  }
  return false;
}

class XdgAutostart final : public Autostart {
 public:
  explicit XdgAutostart(Env& env) : env_(env) {}

  // There is no Windows to start with.
  std::string MenuTitle() const override { return "Iniciar con la sesión"; }

  bool Enabled() override {
    const std::string path = AutostartEntryPath();
    if (IsFile(path)) return std::ifstream(path).is_open() && !HiddenEntry(path);
    std::error_code ec;
    return !std::filesystem::exists(path, ec) && SystemEntryPresent();
  }

  void Set(bool on) override {
    const std::filesystem::path path = AutostartEntryPath();
    if (!on && !SystemEntryPresent()) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      return;
    }
    const std::string exe = RunningExecutable();
    if (exe.empty()) return;
    env_.MakeFolders(path.parent_path().string());
    (void)env_.ReplaceFile(path.string(), AutostartEntry(exe) + (on ? "" : "Hidden=true\n"), 0644);
  }

 private:
  Env& env_;
};

}  // namespace

std::string AutostartEntryPath() {
  std::filesystem::path base = EnvVar("XDG_CONFIG_HOME");
  // A relative value is invalid and ignored, as desktops do.
  if (base.empty() || base.is_relative()) base = std::filesystem::path(EnvVar("HOME")) / ".config";
  return (base / "autostart" / "Corvane.desktop").string();
}

std::string DesktopExecValue(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The value is a string first: its own escapes apply on top of the quoting.
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string AutostartEntry(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Corvane\n"
         "Exec=" +
         DesktopExecValue(program) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::unique_ptr<Autostart> MakeXdgAutostart(Env& env) { return std::make_unique<XdgAutostart>(env); }

}  // namespace corvane::platform
