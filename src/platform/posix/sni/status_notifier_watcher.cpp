#include "platform/posix/sni/status_notifier_watcher.h"

namespace corvane::platform {
namespace {

constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr int kProbeTimeoutMs = 2000;

}  // namespace

bool StatusNotifierHostPresent(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kProbeTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    g_error_free(error);  // no watcher, or one without the property
    return false;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return present;
}

void RegisterWithWatcher(GDBusConnection* bus, const char* item_path) {
  g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item_path), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         nullptr, nullptr, nullptr);
}

}  // namespace corvane::platform
