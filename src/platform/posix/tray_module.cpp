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

// The module's factory, beside the executable in a build folder or in the
// private library folder when installed (/usr/bin/corvane, /usr/lib/corvane/);
// null when it is in neither. dir is where it was found.
TrayFactory FindFactory(const std::string& exe_dir, const char* module_name, std::string& dir) {
  for (const std::string& d : {exe_dir, exe_dir + "/../lib/corvane"}) {
    // Never unloaded, even when it makes no tray: a module that has
    // registered GLib types cannot be.
    void* module = ::dlopen((d + "/" + module_name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) continue;
    dir = d;
    return reinterpret_cast<TrayFactory>(::dlsym(module, kTrayModuleFactory));
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Tray> LoadTrayModule(const std::string& exe_dir) {
  if (!DisplayPresent()) return std::make_unique<AbsentTray>();
  for (const char* name : kTrayModuleNames) {
    std::string dir;
    TrayFactory make = FindFactory(exe_dir, name, dir);
    if (make == nullptr) continue;
    if (Tray* tray = make((dir + "/icons").c_str())) return std::unique_ptr<Tray>(tray);
  }
  return std::make_unique<AbsentTray>();
}

}  // namespace corvane::platform
