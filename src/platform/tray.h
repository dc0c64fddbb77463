// The notification-area icon and its menu.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace corvane::platform {

// Names one menu entry; kTrayMenuRoot is the menu itself.
using MenuId = int;
inline constexpr MenuId kTrayMenuRoot = 0;

// How an entry looks when it is added.
struct MenuEntry {
  std::string title;
  std::string tooltip;  // empty: none
  bool enabled = true;
  bool checkable = false;  // shows a check mark, set when checked
  bool checked = false;
};

// An entry with its title, tooltip and whether it can be clicked.
inline MenuEntry Entry(std::string title, std::string tooltip = "", bool enabled = true) {
  MenuEntry e;
  e.title = std::move(title);
  e.tooltip = std::move(tooltip);
  e.enabled = enabled;
  return e;
}

// The shell's icon (its own artwork), its tooltip and its menu. Every call but
// Available and Run may come from any thread once on_ready has been called;
// the shell applies menu changes in the order they were made.
class Tray {
 public:
  virtual ~Tray() = default;
  // Whether a tray can be shown at all (a display is present).
  virtual bool Available() = 0;
  // Runs the tray's message loop on the calling thread and returns after Quit.
  // on_ready is called once, on another thread, when entries can be added;
  // on_click is called for each click of an entry, from the shell's thread,
  // and must return at once.
  virtual void Run(std::function<void()> on_ready, std::function<void(MenuId)> on_click) = 0;
  // Ends Run; only the first call acts. The icon goes away.
  virtual void Quit() = 0;

  virtual void SetTooltip(const std::string& text) = 0;
  // Shows the icon's warning variant (the same picture with a red mark) or,
  // with false, the icon itself again.
  virtual void SetWarning(bool on) = 0;
  // Shows a notification from the icon: a balloon beside it, or the desktop's
  // notification. One shown before the icon is up waits for it.
  virtual void Notify(const std::string& title, const std::string& text) = 0;

  // Adds an entry at the end of the menu (parent kTrayMenuRoot) or of parent's
  // submenu, which an entry gets with its first child; returns its id.
  virtual MenuId Add(MenuId parent, const MenuEntry& entry) = 0;
  // Adds a separator at the end of the menu or of parent's submenu.
  virtual void AddSeparator(MenuId parent) = 0;
  virtual void SetTitle(MenuId id, const std::string& title) = 0;
  virtual void SetChecked(MenuId id, bool checked) = 0;
  virtual void SetEnabled(MenuId id, bool enabled) = 0;
  // Takes the entry, with its submenu, out of the menu for good.
  virtual void Remove(MenuId id) = 0;
};

}  // namespace corvane::platform
