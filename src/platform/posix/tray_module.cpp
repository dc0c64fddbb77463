#include "platform/posix/tray_module.h"

#include <dlfcn.h>

#include <cstdlib>

namespace corvane::platform {
namespace {

bool DisplayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

// Where no tray can be shown: the agent serves without one.
class AbsentTray final : public Tray {
 public:
  bool Available() override { return false; }
  void Run(std::function<void()>, std::function<void(MenuId)>) override {}
  void Quit() override {}
  void SetTooltip(const std::string&) override {}
  void SetWarning(bool) override {}
  void Notify(const std::string&, const std::string&) override {}
  MenuId Add(MenuId, const MenuEntry&) override { return kTrayMenuRoot; }
  void AddSeparator(MenuId) override {}
  void SetTitle(MenuId, const std::string&) override {}
  void SetChecked(MenuId, bool) override {}
  void SetEnabled(MenuId, bool) override {}
  void Remove(MenuId) override {}
};

}  // namespace

std::unique_ptr<Tray> LoadTrayModule(const std::string& exe_dir) {
  if (!DisplayPresent()) return std::make_unique<AbsentTray>();
  // Beside the executable in a build folder; in the private library folder
  // when installed (/usr/bin/corvane, /usr/lib/corvane/).
  for (const std::string& dir : {exe_dir, exe_dir + "/../lib/corvane"}) {
    // Never unloaded: the tray lives as long as the process.
    void* module = ::dlopen((dir + "/" + kTrayModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) continue;
    auto make = reinterpret_cast<TrayFactory>(::dlsym(module, kTrayModuleFactory));
    if (make == nullptr) break;
    return std::unique_ptr<Tray>(make((dir + "/icons").c_str()));
  }
  return std::make_unique<AbsentTray>();
}

}  // namespace corvane::platform
