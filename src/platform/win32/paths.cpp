/*
 * Resolves the agent's data folder and its executable's folder, doing the path work in wide
 * strings and handing the results back narrowed.
 */
#include "platform/win32/paths.h"

#include <filesystem>

#include "platform/win32/environment.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

class WindowsPaths final : public Paths {
 public:
  std::string DataDir() override {
    std::string dir = WindowsDataDirPath();
    std::error_code ec;
    // With an error code the call does not throw; a failure is dropped and the path is returned
    // whether or not the folder exists.
    std::filesystem::create_directories(std::filesystem::u8path(dir), ec);
    return dir;
  }

  std::string ExeDir() override {
    const std::wstring exe = ExecutablePath();
    if (exe.empty()) return ".";
    return Narrow(std::filesystem::path(exe).parent_path().native());
  }
};

}  // namespace

std::string WindowsDataDirPath() {
  const std::string appdata = EnvironmentValue("APPDATA");
  if (appdata.empty()) return "Corvane";
  return Narrow((std::filesystem::path(Widen(appdata).value()) / L"Corvane").native());
}

std::unique_ptr<Paths> MakeWindowsPaths() { return std::make_unique<WindowsPaths>(); }

}  // namespace corvane::platform
