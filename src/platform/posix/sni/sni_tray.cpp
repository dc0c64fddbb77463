// The Linux tray where a StatusNotifier host runs: a StatusNotifierItem whose
// menu is exported over D-Bus (com.canonical.dbusmenu), driven by the GLib
// main loop and mapping no GTK. Where no host runs, the agent loads the GTK
// module instead, whose AppIndicator falls back to an XEmbed icon.
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/posix/glib/desktop_notification.h"
#include "platform/posix/glib/main_loop_task.h"
#include "platform/posix/sni/status_notifier_item.h"
#include "platform/posix/sni/status_notifier_watcher.h"
#include "platform/posix/tray_icons.h"
#include "platform/posix/tray_items.h"
#include "platform/tray.h"

namespace corvane::platform {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/StatusNotifierItem/Menu";

class SniTray final : public Tray {
 public:
  // bus: the session bus, on which a StatusNotifier host is registered.
  SniTray(std::string icon_dir, GDBusConnection* bus) : icons_(std::move(icon_dir)), bus_(bus) {}

  bool Available() override { return true; }

  void Run(std::function<void()> on_ready, std::function<void(MenuId)> on_click) override {
    on_click_ = std::move(on_click);
    loop_ = g_main_loop_new(nullptr, FALSE);
    root_ = dbusmenu_menuitem_new_with_id(kTrayMenuRoot);
    dbusmenu_menuitem_property_set(root_, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                   DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
    server_ = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(server_, root_);
    item_ = std::make_unique<StatusNotifierItem>(
        bus_, kItemPath, kMenuPath,
        StatusNotifierItem::Look{icons_.Name(false), TrayIcons::Description(false), icons_.ThemePath(),
                                 "Corvane"});
    // The ready callback runs off the loop, once the loop turns; the icon shows
    // when the menu is built and answers clicks.
    OnMainLoop([this, on_ready = std::move(on_ready)] {
      std::thread([this, on_ready] {
        on_ready();
        OnMainLoop([this] {
          if (!quitting_) item_->SetActive(true);
        });
      }).detach();
    });
    g_main_loop_run(loop_);
  }

  void Quit() override {
    if (quitting_.exchange(true)) return;
    OnMainLoop([this] {
      item_->SetActive(false);
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
      g_main_loop_quit(loop_);
    });
  }

  void SetTooltip(const std::string& text) override {
    OnMainLoop([this, text] { item_->SetTitle(text); });
  }

  void SetWarning(bool on) override {
    OnMainLoop([this, on] { item_->SetIcon(icons_.Name(on), TrayIcons::Description(on)); });
  }

  void Notify(const std::string& title, const std::string& text) override {
    OnMainLoop(
        [this, title, text] { SendDesktopNotification(bus_, icons_.NotificationIcon(), title, text); });
  }

  // Menu items carry the entry's id as their dbusmenu id; separators take ids
  // of the same count, so that no two items share one. Entry tooltips have no
  // dbusmenu property and are not shown.
  MenuId Add(MenuId parent, const MenuEntry& entry) override {
    const MenuId id = next_id_++;
    OnMainLoop([this, parent, entry, id] {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new_with_id(id);
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.title.c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
      if (entry.checkable) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                       DBUSMENU_MENUITEM_TOGGLE_CHECK);
        SetMark(item, entry.checked);
      }
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(&SniTray::OnActivated),
                       this);
      if (Append(parent, item)) items_.Add(id, parent, SniEntry{item, false});
    });
    return id;
  }

  void AddSeparator(MenuId parent) override {
    const MenuId id = next_id_++;
    OnMainLoop([this, parent, id] {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new_with_id(id);
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      Append(parent, item);
    });
  }

  void SetTitle(MenuId id, const std::string& title) override {
    OnMainLoop([this, id, title] {
      if (DbusmenuMenuitem* item = Item(id)) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, title.c_str());
      }
    });
  }

  void SetChecked(MenuId id, bool checked) override {
    OnMainLoop([this, id, checked] {
      DbusmenuMenuitem* item = Item(id);
      if (item != nullptr && dbusmenu_menuitem_property_exist(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE)) {
        SetMark(item, checked);
      }
    });
  }

  void SetEnabled(MenuId id, bool enabled) override {
    OnMainLoop([this, id, enabled] {
      if (DbusmenuMenuitem* item = Item(id)) {
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, enabled);
      }
    });
  }

  void Remove(MenuId id) override {
    OnMainLoop([this, id] {
      DbusmenuMenuitem* item = Item(id);
      if (item == nullptr) return;
      items_.Forget(id);
      // The parent holds the only reference: the item goes, with its children.
      dbusmenu_menuitem_child_delete(dbusmenu_menuitem_get_parent(item), item);
    });
  }

 private:
  // What the tray keeps for one entry.
  struct SniEntry {
    DbusmenuMenuitem* item;  // owned by its parent
    bool has_submenu;        // has had a child: a click on it opens the submenu
  };

  DbusmenuMenuitem* Item(MenuId id) {
    SniEntry* entry = items_.Find(id);
    return entry == nullptr ? nullptr : entry->item;
  }

  // Puts item at the end of parent's submenu, which then holds the only
  // reference to it; returns false, dropping item, when parent is gone.
  bool Append(MenuId parent, DbusmenuMenuitem* item) {
    DbusmenuMenuitem* menu = root_;
    if (parent != kTrayMenuRoot) {
      SniEntry* entry = items_.Find(parent);
      menu = entry == nullptr ? nullptr : entry->item;
      if (menu != nullptr && !entry->has_submenu) {
        entry->has_submenu = true;
        dbusmenu_menuitem_property_set(menu, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
      }
    }
    if (menu != nullptr) dbusmenu_menuitem_child_append(menu, item);
    g_object_unref(item);
    return menu != nullptr;
  }

  static void SetMark(DbusmenuMenuitem* item, bool checked) {
    dbusmenu_menuitem_property_set_int(
        item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
        checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  }

  static void OnActivated(DbusmenuMenuitem* item, guint, gpointer self) {
    auto* tray = static_cast<SniTray*>(self);
    const MenuId id = dbusmenu_menuitem_get_id(item);
    SniEntry* entry = tray->items_.Find(id);
    // An entry that opens a submenu is not clicked itself.
    if (entry == nullptr || entry->has_submenu) return;
    if (tray->on_click_) tray->on_click_(id);
  }

  const TrayIcons icons_;
  GDBusConnection* const bus_;  // held for the life of the tray
  std::function<void(MenuId)> on_click_;
  std::atomic<MenuId> next_id_{1};
  std::atomic<bool> quitting_{false};
  // Touched only on the main loop.
  GMainLoop* loop_ = nullptr;
  DbusmenuMenuitem* root_ = nullptr;
  DbusmenuServer* server_ = nullptr;
  std::unique_ptr<StatusNotifierItem> item_;
  TrayItems<SniEntry> items_;
};

}  // namespace
}  // namespace corvane::platform

// No tray from this module where no StatusNotifier host runs: the agent then
// tries the next one.
extern "C" corvane::platform::Tray* CorvaneMakeTray(const char* icon_dir) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return nullptr;
  // A bus that goes away ends the tray's use of it, never the agent.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  if (!corvane::platform::StatusNotifierHostPresent(bus)) {
    g_object_unref(bus);
    return nullptr;
  }
  return new corvane::platform::SniTray(icon_dir, bus);
}
