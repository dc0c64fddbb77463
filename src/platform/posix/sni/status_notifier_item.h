// The tray's icon as panels see it: an org.kde.StatusNotifierItem object on
// the session bus, registered with the desktop's watcher each time one
// appears (a panel restarted finds the icon again).
#pragma once

#include <gio/gio.h>

#include <string>

namespace corvane::platform {

class StatusNotifierItem {
 public:
  struct Look {
    std::string icon_name;
    std::string icon_description;
    std::string icon_theme_path;  // empty: the desktop theme's icons
    std::string title;
  };

  // Exports the item at path, its menu being the dbusmenu object at
  // menu_path, and starts watching for the watcher. Passive (not shown) until
  // SetActive. Call it, and everything else, on the main loop.
  StatusNotifierItem(GDBusConnection* bus, const char* path, const char* menu_path, Look look);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void SetActive(bool active);
  // The title, which is the tooltip's text as well.
  void SetTitle(const std::string& title);
  void SetIcon(const std::string& name, const std::string& description);

 private:
  static GVariant* GetProperty(GDBusConnection* bus, const gchar* sender, const gchar* path,
                               const gchar* interface, const gchar* property, GError** error, gpointer self);
  static void CallMethod(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                         const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                         gpointer self);
  static void OnWatcherAppeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer self);
  GVariant* Property(const std::string& name) const;
  GVariant* ToolTip() const;
  void Emit(const char* signal, GVariant* args = nullptr);

  GDBusConnection* const bus_;
  const std::string path_;
  const std::string menu_path_;
  Look look_;
  bool active_ = false;
  guint object_id_ = 0;
  guint watch_id_ = 0;
};

}  // namespace corvane::platform
