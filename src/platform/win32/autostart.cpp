#include "platform/win32/autostart.h"

#include "platform/win32/environment.h"
#include "platform/win32/registry_key.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RunKeyAutostart final : public Autostart {
 public:
  explicit RunKeyAutostart(std::wstring value) : value_(std::move(value)) {}

  // Present and a string (REG_SZ or REG_EXPAND_SZ); the path is not compared.
  std::string MenuTitle() const override { return "Iniciar con Windows"; }

  bool Enabled() override {
    RegistryKey key(HKEY_CURRENT_USER, kRunKey, KEY_QUERY_VALUE);
    if (key.get() == nullptr) return false;
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), value_.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return false;
    return type == REG_SZ || type == REG_EXPAND_SZ;
  }

  // The Run key is never created; every error is ignored.
  void Set(bool on) override {
    RegistryKey key(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE);
    if (key.get() == nullptr) return;
    if (!on) {
      ::RegDeleteValueW(key.get(), value_.c_str());
      return;
    }
    const std::wstring quoted = L"\"" + ExecutablePath() + L"\"";
    ::RegSetValueExW(key.get(), value_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(quoted.c_str()),
                     static_cast<DWORD>((quoted.size() + 1) * sizeof(wchar_t)));
  }

 private:
  std::wstring value_;
};

}  // namespace

std::unique_ptr<Autostart> MakeRunKeyAutostart(const std::string& value_name) {
  return std::make_unique<RunKeyAutostart>(Widen(value_name).value());
}

}  // namespace corvane::platform
