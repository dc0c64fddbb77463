// The Linux tray: an AppIndicator (a StatusNotifierItem whose menu is exported
// over D-Bus, or an XEmbed icon where no StatusNotifier host runs) driven by
// the GTK main loop. Built as a module of its own and loaded only when a
// display is present, so that the agent without one never maps GTK.
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/posix/glib/desktop_notification.h"
#include "platform/posix/glib/main_loop_task.h"
#include "platform/posix/tray_icons.h"
#include "platform/posix/tray_items.h"
#include "platform/posix/tray_module.h"
#include "platform/tray.h"

namespace corvane::platform {
namespace {

class GtkTray final : public Tray {
 public:
  explicit GtkTray(std::string icon_dir) : icons_(std::move(icon_dir)) {}

  bool Available() override { return gtk_init_check(nullptr, nullptr); }

  void Run(std::function<void()> on_ready, std::function<void(MenuId)> on_click) override {
    on_click_ = std::move(on_click);
    root_ = GTK_MENU(gtk_menu_new());
    // The indicator asks for the session bus without waiting and, on a busy
    // machine, may try to use it before the answer has come; with the bus
    // already connected (the connection is shared) it is there from the start.
    // A bus that goes away ends the tray's use of it, never the agent.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_ != nullptr) g_dbus_connection_set_exit_on_close(bus_, FALSE);
    const std::string theme_path = icons_.ThemePath();
    indicator_ =
        theme_path.empty()
            ? app_indicator_new("corvane", icons_.Name(false), APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
            : app_indicator_new_with_path("corvane", icons_.Name(false),
                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS, theme_path.c_str());
    app_indicator_set_title(indicator_, "Corvane");
    app_indicator_set_menu(indicator_, root_);
    // The ready callback runs off the loop, once the loop turns; the icon shows
    // when the menu is built and answers clicks.
    OnMainLoop([this, on_ready = std::move(on_ready)] {
      std::thread([this, on_ready] {
        on_ready();
        OnMainLoop([this] {
          if (!quitting_) app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        });
      }).detach();
    });
    gtk_main();
  }

  void Quit() override {
    if (quitting_.exchange(true)) return;
    OnMainLoop([this] {
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      gtk_main_quit();
    });
  }

  void SetTooltip(const std::string& text) override {
    // Panels show an indicator's title where other icons have a tooltip.
    OnMainLoop([this, text] { app_indicator_set_title(indicator_, text.c_str()); });
  }

  void SetWarning(bool on) override {
    OnMainLoop(
        [this, on] { app_indicator_set_icon_full(indicator_, icons_.Name(on), TrayIcons::Description(on)); });
  }

  void Notify(const std::string& title, const std::string& text) override {
    OnMainLoop(
        [this, title, text] { SendDesktopNotification(bus_, icons_.NotificationIcon(), title, text); });
  }

  MenuId Add(MenuId parent, const MenuEntry& entry) override {
    const MenuId id = next_id_++;
    OnMainLoop([this, parent, entry, id] {
      GtkMenu* menu = SubmenuOf(parent);
      if (menu == nullptr) return;
      GtkWidget* item = entry.checkable ? gtk_check_menu_item_new_with_label(entry.title.c_str())
                                        : gtk_menu_item_new_with_label(entry.title.c_str());
      if (entry.checkable) {
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        // The mark is the menu's to set: undo the toggle GTK makes on a click.
        g_signal_connect(item, "toggled", G_CALLBACK(&GtkTray::OnToggled), this);
      }
      if (!entry.tooltip.empty()) gtk_widget_set_tooltip_text(item, entry.tooltip.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      g_object_set_data(G_OBJECT(item), "corvane-id", GINT_TO_POINTER(id));
      g_signal_connect(item, "activate", G_CALLBACK(&GtkTray::OnActivate), this);
      items_.Add(id, parent, GtkEntry{item, nullptr, entry.checked});
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      gtk_widget_show(item);
    });
    return id;
  }

  void AddSeparator(MenuId parent) override {
    OnMainLoop([this, parent] {
      GtkMenu* menu = SubmenuOf(parent);
      if (menu == nullptr) return;
      GtkWidget* item = gtk_separator_menu_item_new();
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      gtk_widget_show(item);
    });
  }

  void SetTitle(MenuId id, const std::string& title) override {
    OnMainLoop([this, id, title] {
      if (GtkWidget* item = Item(id)) gtk_menu_item_set_label(GTK_MENU_ITEM(item), title.c_str());
    });
  }

  void SetChecked(MenuId id, bool checked) override {
    OnMainLoop([this, id, checked] {
      GtkEntry* entry = items_.Find(id);
      if (entry == nullptr || !GTK_IS_CHECK_MENU_ITEM(entry->item)) return;
      entry->checked = checked;
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry->item), checked);
    });
  }

  void SetEnabled(MenuId id, bool enabled) override {
    OnMainLoop([this, id, enabled] {
      if (GtkWidget* item = Item(id)) gtk_widget_set_sensitive(item, enabled);
    });
  }

  void Remove(MenuId id) override {
    OnMainLoop([this, id] {
      GtkWidget* item = Item(id);
      if (item == nullptr) return;
      items_.Forget(id);
      gtk_widget_destroy(item);  // and its submenu
    });
  }

 private:
  GtkWidget* Item(MenuId id) {
    GtkEntry* entry = items_.Find(id);
    return entry == nullptr ? nullptr : entry->item;
  }

  // The menu that parent's children go in; null when parent is gone.
  GtkMenu* SubmenuOf(MenuId parent) {
    if (parent == kTrayMenuRoot) return root_;
    GtkEntry* entry = items_.Find(parent);
    if (entry == nullptr) return nullptr;
    if (entry->submenu == nullptr) {
      entry->submenu = GTK_MENU(gtk_menu_new());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry->item), GTK_WIDGET(entry->submenu));
    }
    return entry->submenu;
  }

  static MenuId IdOf(GtkWidget* item) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "corvane-id"));
  }

  static void OnActivate(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    // An entry that opens a submenu is not clicked itself.
    if (gtk_menu_item_get_submenu(item) != nullptr) return;
    if (tray->on_click_) tray->on_click_(IdOf(GTK_WIDGET(item)));
  }

  static void OnToggled(GtkCheckMenuItem* item, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    GtkEntry* entry = tray->items_.Find(IdOf(GTK_WIDGET(item)));
    const bool want = entry != nullptr && entry->checked;
    if (gtk_check_menu_item_get_active(item) == want) return;
    g_signal_handlers_block_by_func(item, reinterpret_cast<gpointer>(&GtkTray::OnToggled), self);
    gtk_check_menu_item_set_active(item, want);
    g_signal_handlers_unblock_by_func(item, reinterpret_cast<gpointer>(&GtkTray::OnToggled), self);
  }

  // What the tray keeps for one entry.
  struct GtkEntry {
    GtkWidget* item;
    GtkMenu* submenu;  // made with the entry's first child
    bool checked;      // the mark as the menu set it
  };

  const TrayIcons icons_;
  std::function<void(MenuId)> on_click_;
  AppIndicator* indicator_ = nullptr;
  GDBusConnection* bus_ = nullptr;  // held for the life of the tray
  std::atomic<MenuId> next_id_{1};
  std::atomic<bool> quitting_{false};
  // Touched only on the main loop.
  GtkMenu* root_ = nullptr;
  TrayItems<GtkEntry> items_;
};

}  // namespace
}  // namespace corvane::platform

extern "C" corvane::platform::Tray* CorvaneMakeTray(const char* icon_dir) {
  return new corvane::platform::GtkTray(icon_dir);
}
