#include "platform/win32/notify_icon_tray.h"

#include <atomic>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/menu_model.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"
// After <windows.h>.
#include <shellapi.h>

namespace corvane::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"CorvaneTrayWindow";
constexpr UINT kIconId = 1;
constexpr UINT kIconMessage = WM_APP + 1;  // the icon's mouse events
constexpr UINT kRunTasks = WM_APP + 2;     // calls made on other threads
constexpr UINT_PTR kRetryTimer = 1;        // adds the icon again until the shell takes it
constexpr UINT kRetryMilliseconds = 2000;
// How long a console close, logoff or shutdown event waits for the loop to end
// before Windows ends the process itself.
constexpr DWORD kConsoleGraceMilliseconds = 5000;

constexpr WORD kIconResource = 1;         // corvane.ico
constexpr WORD kWarningIconResource = 2;  // corvane-warning.ico

// An icon of the executable's at the notification area's size; the system's
// fallback when it cannot be loaded.
HICON SmallIcon(HINSTANCE instance, WORD resource, LPCWSTR fallback) {
  auto icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXSMICON),
                                              ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  return icon != nullptr ? icon : ::LoadIconW(nullptr, fallback);
}

std::wstring Wide(const std::string& text) {
  Result<std::wstring> wide = Widen(text);
  return wide.ok() ? wide.value() : std::wstring();
}

class NotifyIconTray;
std::atomic<NotifyIconTray*> console_tray{nullptr};
BOOL WINAPI OnConsoleControl(DWORD event);

class NotifyIconTray final : public Tray {
 public:
  // The window is made here, on the thread that will run the loop.
  bool Available() override {
    if (hwnd_ != nullptr) return true;
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &NotifyIconTray::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    ::RegisterClassExW(&wc);  // already registered is fine
    // A hidden top-level window rather than a message-only one: only those
    // hear the shell's TaskbarCreated, the end of the session and WM_CLOSE
    // sent to the program's windows (taskkill).
    hwnd_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"Corvane", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, this);
    if (hwnd_ == nullptr) return false;
    taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    loop_ended_ = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The executable's own icons, at the size the notification area uses.
    icon_ = SmallIcon(instance, kIconResource, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    warning_icon_ = SmallIcon(instance, kWarningIconResource, reinterpret_cast<LPCWSTR>(IDI_WARNING));
    return true;
  }

  void Run(std::function<void()> on_ready, std::function<void(MenuId)> on_click) override {
    if (!Available()) return;
    on_click_ = std::move(on_click);
    console_tray = this;
    ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    // The ready callback runs off this thread once the loop turns; the icon
    // shows when the menu is built and answers clicks.
    Post([this, on_ready = std::move(on_ready)] {
      std::thread([this, on_ready] {
        on_ready();
        Post([this] {
          ready_ = true;
          ShowIcon();
        });
      }).detach();
    });
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::SetEvent(loop_ended_.get());
  }

  void Quit() override {
    if (quitting_.exchange(true)) return;
    Post([this] { End(); });
  }

  void SetWarning(bool on) override {
    Post([this, on] {
      warning_ = on;
      if (!icon_added_) return;
      NOTIFYICONDATAW data = IconData(NIF_ICON);
      ::Shell_NotifyIconW(NIM_MODIFY, &data);
    });
  }

  void Notify(const std::string& title, const std::string& text) override {
    Post([this, title = Wide(title), text = Wide(text)] {
      balloons_.push_back({title, text});
      ShowBalloons();
    });
  }

  void SetTooltip(const std::string& text) override {
    Post([this, text] {
      tip_ = Wide(text);
      if (!icon_added_) return;
      NOTIFYICONDATAW data = IconData(NIF_TIP);
      ::Shell_NotifyIconW(NIM_MODIFY, &data);
    });
  }

  MenuId Add(MenuId parent, const MenuEntry& entry) override {
    const MenuId id = next_id_++;
    Post([this, id, parent, entry] { menu_.Add(id, parent, entry); });
    return id;
  }

  void AddSeparator(MenuId parent) override {
    const MenuId id = next_id_++;
    Post([this, id, parent] { menu_.AddSeparator(id, parent); });
  }

  void SetTitle(MenuId id, const std::string& title) override {
    Post([this, id, title] { menu_.SetTitle(id, title); });
  }

  void SetChecked(MenuId id, bool checked) override {
    Post([this, id, checked] { menu_.SetChecked(id, checked); });
  }

  void SetEnabled(MenuId id, bool enabled) override {
    Post([this, id, enabled] { menu_.SetEnabled(id, enabled); });
  }

  void Remove(MenuId id) override {
    Post([this, id] { menu_.Remove(id); });
  }

  HANDLE loop_ended() const { return loop_ended_.get(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* tray = reinterpret_cast<NotifyIconTray*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (tray != nullptr && tray->OnMessage(msg, wp, lp)) return msg == WM_QUERYENDSESSION ? TRUE : 0;
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }

  // Returns true when msg was handled here.
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case kRunTasks:
        RunTasks();
        return true;
      case kIconMessage:
        switch (LOWORD(lp)) {
          case WM_LBUTTONUP:
          case WM_RBUTTONUP:
          case WM_CONTEXTMENU:
            ShowMenu();
        }
        return true;
      case WM_TIMER:
        if (wp == kRetryTimer) ShowIcon();
        return true;
      case WM_CLOSE:
        // Asked to close (taskkill without /F): the agent ends as with "Salir".
        if (!quitting_.exchange(true)) End();
        return true;
      case WM_QUERYENDSESSION:
        return true;
      case WM_ENDSESSION:
        // Windows may end the process as soon as this returns.
        if (wp != 0 && !quitting_.exchange(true)) End();
        return true;
      case WM_DESTROY:
        ::PostQuitMessage(0);
        return true;
    }
    if (taskbar_created_ != 0 && msg == taskbar_created_) {
      // The shell started again, without the icons it had.
      icon_added_ = false;
      ShowIcon();
      return true;
    }
    return false;
  }

  // Runs task on the window's thread, after the tasks posted before it.
  // Without a window (Available failed) there is nothing to change.
  void Post(std::function<void()> task) {
    if (hwnd_ == nullptr) return;
    bool first;
    {
      std::lock_guard<std::mutex> lock(tasks_mu_);
      first = tasks_.empty();
      tasks_.push_back(std::move(task));
    }
    if (first) ::PostMessageW(hwnd_, kRunTasks, 0, 0);
  }

  void RunTasks() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(tasks_mu_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

  NOTIFYICONDATAW IconData(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd_;
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = warning_ ? warning_icon_ : icon_;
    tip_.copy(data.szTip, std::size(data.szTip) - 1);
    return data;
  }

  // Shows the notifications asked for, once the icon is there: each replaces
  // the one before, as the shell shows one balloon per icon.
  void ShowBalloons() {
    if (!icon_added_) return;
    for (const Balloon& b : balloons_) {
      NOTIFYICONDATAW data = IconData(NIF_INFO);
      b.title.copy(data.szInfoTitle, std::size(data.szInfoTitle) - 1);
      b.text.copy(data.szInfo, std::size(data.szInfo) - 1);
      data.dwInfoFlags = NIIF_INFO;
      ::Shell_NotifyIconW(NIM_MODIFY, &data);
    }
    balloons_.clear();
  }

  // Adds the icon once the menu is built; while the shell refuses it (its
  // notification area not up yet, early in a session) it is tried again.
  void ShowIcon() {
    if (!ready_ || icon_added_ || quitting_) return;
    NOTIFYICONDATAW data = IconData(NIF_ICON | NIF_TIP | NIF_MESSAGE);
    // An add that timed out may still have put the icon there.
    icon_added_ = ::Shell_NotifyIconW(NIM_ADD, &data) || ::Shell_NotifyIconW(NIM_MODIFY, &data);
    if (icon_added_) {
      ::KillTimer(hwnd_, kRetryTimer);
      ShowBalloons();
    } else {
      ::SetTimer(hwnd_, kRetryTimer, kRetryMilliseconds, nullptr);
    }
  }

  // Removes the icon and ends the loop.
  void End() {
    if (menu_open_) ::EndMenu();
    ::KillTimer(hwnd_, kRetryTimer);
    if (icon_added_) {
      NOTIFYICONDATAW data = IconData(0);
      ::Shell_NotifyIconW(NIM_DELETE, &data);
      icon_added_ = false;
    }
    ::DestroyWindow(hwnd_);
  }

  // The menu is made afresh from the model each time it opens: Win32 menus
  // cannot hide an entry.
  HMENU BuildMenu(MenuId parent) const {
    HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) return nullptr;
    for (const MenuModel::Item& item : menu_.Shown(parent)) {
      if (item.separator) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      UINT flags = MF_STRING | (item.entry.enabled ? MF_ENABLED : MF_GRAYED) |
                   (item.entry.checkable && item.entry.checked ? MF_CHECKED : MF_UNCHECKED);
      UINT_PTR what = static_cast<UINT_PTR>(item.id);
      if (menu_.HasSubmenu(item.id)) {
        if (HMENU submenu = BuildMenu(item.id)) {
          flags |= MF_POPUP;
          what = reinterpret_cast<UINT_PTR>(submenu);
        }
      }
      ::AppendMenuW(menu, flags, what, Wide(MenuText(item.entry.title)).c_str());
    }
    return menu;
  }

  void ShowMenu() {
    if (!ready_ || menu_open_ || quitting_) return;
    HMENU menu = BuildMenu(kTrayMenuRoot);
    if (menu == nullptr) return;
    POINT at{};
    ::GetCursorPos(&at);
    // Unless its window is in the foreground, the menu does not close when
    // the user clicks elsewhere; the message after it lets the next one open
    // at the first click.
    ::SetForegroundWindow(hwnd_);
    menu_open_ = true;
    const UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const BOOL chosen = ::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | align, at.x,
                                           at.y, hwnd_, nullptr);
    menu_open_ = false;
    ::PostMessageW(hwnd_, WM_NULL, 0, 0);
    ::DestroyMenu(menu);  // and its submenus
    if (chosen > 0 && on_click_) on_click_(static_cast<MenuId>(chosen));
  }

  HWND hwnd_ = nullptr;
  UINT taskbar_created_ = 0;
  HICON icon_ = nullptr;
  HICON warning_icon_ = nullptr;
  Handle loop_ended_;  // set when Run returns
  std::function<void(MenuId)> on_click_;
  std::atomic<MenuId> next_id_{1};
  std::atomic<bool> quitting_{false};

  std::mutex tasks_mu_;
  std::deque<std::function<void()>> tasks_;

  // Touched only on the window's thread.
  MenuModel menu_;
  std::wstring tip_ = L"Corvane";
  struct Balloon {
    std::wstring title, text;
  };
  std::vector<Balloon> balloons_;  // waiting for the icon
  bool warning_ = false;
  bool ready_ = false;  // the menu is built
  bool icon_added_ = false;
  bool menu_open_ = false;
};

// Ctrl+C, Ctrl+Break and the console's close, logoff and shutdown end the
// agent as "Salir" does. For the last three Windows ends the process when the
// handler returns, so it waits for the loop to finish first.
BOOL WINAPI OnConsoleControl(DWORD) {
  NotifyIconTray* tray = console_tray.load();
  if (tray == nullptr) return FALSE;
  tray->Quit();
  ::WaitForSingleObject(tray->loop_ended(), kConsoleGraceMilliseconds);
  return TRUE;
}

}  // namespace

std::unique_ptr<Tray> MakeNotifyIconTray() { return std::make_unique<NotifyIconTray>(); }

}  // namespace corvane::platform
