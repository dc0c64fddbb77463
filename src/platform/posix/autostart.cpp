#include "platform/posix/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files.h"

namespace corvane::platform {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::string RunningExecutable() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

class XdgAutostart final : public Autostart {
 public:
  bool Enabled() override {
    const std::string path = AutostartEntryPath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    return std::ifstream(path).is_open();
  }

  void Set(bool on) override {
    const std::filesystem::path path = AutostartEntryPath();
    if (!on) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      return;
    }
    const std::string exe = RunningExecutable();
    if (exe.empty()) return;
    MakeDirs(path.parent_path().string());
    (void)ReplaceFile(path.string(), AutostartEntry(exe), 0644);
  }
};

}  // namespace

std::string AutostartEntryPath() {
  std::filesystem::path base = Env("XDG_CONFIG_HOME");
  // A relative value is invalid and ignored, as desktops do.
  if (base.empty() || base.is_relative()) base = std::filesystem::path(Env("HOME")) / ".config";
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

std::unique_ptr<Autostart> MakeXdgAutostart() { return std::make_unique<XdgAutostart>(); }

}  // namespace corvane::platform
