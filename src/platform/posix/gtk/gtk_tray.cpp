// The Linux tray: an AppIndicator (a StatusNotifierItem whose menu is exported
// over D-Bus, or an XEmbed icon where no StatusNotifier host runs) driven by
// the GTK main loop. Built as a module of its own and loaded only when a
// display is present, so that the agent without one never maps GTK.
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/tray_module.h"
#include "platform/tray.h"

namespace corvane::platform {
namespace {

// Runs fn on the GTK main loop; calls made one after another run in order.
void OnMainLoop(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class GtkTray final : public Tray {
 public:
  explicit GtkTray(std::string icon_dir) : icon_dir_(std::move(icon_dir)) {}

  bool Available() override { return gtk_init_check(nullptr, nullptr); }

  void Run(std::function<void()> on_ready, std::function<void(MenuId)> on_click) override {
    on_click_ = std::move(on_click);
    menus_[kTrayMenuRoot] = GTK_MENU(gtk_menu_new());
    own_icon_ = g_file_test((icon_dir_ + "/corvane.png").c_str(), G_FILE_TEST_EXISTS);
    // The indicator asks for the session bus without waiting and, on a busy
    // machine, may try to use it before the answer has come; with the bus
    // already connected (the connection is shared) it is there from the start.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    indicator_ = own_icon_
                     ? app_indicator_new_with_path(
                           "corvane", "corvane", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir_.c_str())
                     : app_indicator_new("corvane", "printer", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(indicator_, "Corvane");
    app_indicator_set_menu(indicator_, menus_[kTrayMenuRoot]);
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
    OnMainLoop([this, on] {
      const char* icon =
          own_icon_ ? (on ? "corvane-warning" : "corvane") : (on ? "dialog-warning" : "printer");
      app_indicator_set_icon_full(indicator_, icon, on ? "Trabajos sin imprimir" : "Corvane");
    });
  }

  // A desktop notification (org.freedesktop.Notifications); the body is
  // escaped, since servers may read it as markup. Nothing waits for the answer.
  void Notify(const std::string& title, const std::string& text) override {
    OnMainLoop([this, title, text] {
      if (bus_ == nullptr) return;
      const std::string icon = own_icon_ ? icon_dir_ + "/corvane.png" : "printer";
      gchar* body = g_markup_escape_text(text.c_str(), -1);
      GVariantBuilder actions, hints;
      g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
      g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("corvane"));
      g_dbus_connection_call(bus_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                             "org.freedesktop.Notifications", "Notify",
                             g_variant_new("(susssasa{sv}i)", "Corvane", 0U, icon.c_str(), title.c_str(),
                                           body, &actions, &hints, -1),
                             G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      g_free(body);
    });
  }

  MenuId Add(MenuId parent, const MenuEntry& entry) override {
    const MenuId id = next_id_++;
    OnMainLoop([this, parent, entry, id] {
      GtkWidget* item = entry.checkable ? gtk_check_menu_item_new_with_label(entry.title.c_str())
                                        : gtk_menu_item_new_with_label(entry.title.c_str());
      if (entry.checkable) {
        checked_[id] = entry.checked;
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        // The mark is the menu's to set: undo the toggle GTK makes on a click.
        g_signal_connect(item, "toggled", G_CALLBACK(&GtkTray::OnToggled), this);
      }
      if (!entry.tooltip.empty()) gtk_widget_set_tooltip_text(item, entry.tooltip.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      g_object_set_data(G_OBJECT(item), "corvane-id", GINT_TO_POINTER(id));
      g_signal_connect(item, "activate", G_CALLBACK(&GtkTray::OnActivate), this);
      items_[id] = item;
      parents_[id] = parent;
      gtk_menu_shell_append(GTK_MENU_SHELL(SubmenuOf(parent)), item);
      gtk_widget_show(item);
    });
    return id;
  }

  void AddSeparator(MenuId parent) override {
    OnMainLoop([this, parent] {
      GtkWidget* item = gtk_separator_menu_item_new();
      gtk_menu_shell_append(GTK_MENU_SHELL(SubmenuOf(parent)), item);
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
      GtkWidget* item = Item(id);
      if (item == nullptr || !GTK_IS_CHECK_MENU_ITEM(item)) return;
      checked_[id] = checked;
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked);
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
      Forget(id);
      gtk_widget_destroy(item);  // and its submenu
    });
  }

 private:
  GtkWidget* Item(MenuId id) {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
  }

  // Drops id and everything under it from the maps.
  void Forget(MenuId id) {
    std::vector<MenuId> children;
    for (const auto& [child, parent] : parents_) {
      if (parent == id) children.push_back(child);
    }
    for (MenuId child : children) Forget(child);
    items_.erase(id);
    menus_.erase(id);
    checked_.erase(id);
    parents_.erase(id);
  }

  GtkMenu* SubmenuOf(MenuId parent) {
    auto it = menus_.find(parent);
    if (it != menus_.end()) return it->second;
    GtkMenu* menu = GTK_MENU(gtk_menu_new());
    if (GtkWidget* item = Item(parent)) gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), GTK_WIDGET(menu));
    menus_[parent] = menu;
    return menu;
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
    const bool want = tray->checked_[IdOf(GTK_WIDGET(item))];
    if (gtk_check_menu_item_get_active(item) == want) return;
    g_signal_handlers_block_by_func(item, reinterpret_cast<gpointer>(&GtkTray::OnToggled), self);
    gtk_check_menu_item_set_active(item, want);
    g_signal_handlers_unblock_by_func(item, reinterpret_cast<gpointer>(&GtkTray::OnToggled), self);
  }

  const std::string icon_dir_;
  std::function<void(MenuId)> on_click_;
  AppIndicator* indicator_ = nullptr;
  GDBusConnection* bus_ = nullptr;  // held for the life of the tray
  std::atomic<MenuId> next_id_{1};
  std::atomic<bool> quitting_{false};
  // Touched only on the main loop.
  bool own_icon_ = false;  // corvane.png is in icon_dir_
  std::map<MenuId, GtkWidget*> items_;
  std::map<MenuId, MenuId> parents_;
  std::map<MenuId, GtkMenu*> menus_;
  std::map<MenuId, bool> checked_;
};

}  // namespace
}  // namespace corvane::platform

extern "C" corvane::platform::Tray* CorvaneMakeTray(const char* icon_dir) {
  return new corvane::platform::GtkTray(icon_dir);
}
