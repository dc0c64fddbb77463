/*
 * Builds one Notify call and queues it on the session bus with no reply callback, so a failed
 * delivery goes unnoticed.
 */
#include "platform/posix/glib/desktop_notification.h"

namespace corvane::platform {

void SendDesktopNotification(GDBusConnection* bus, const std::string& icon, const std::string& title,
                             const std::string& text) {
  // Without a usable bus the notification is dropped silently.
  if (bus == nullptr || g_dbus_connection_is_closed(bus)) return;
  gchar* body = g_markup_escape_text(text.c_str(), -1);
  // g_variant_new consumes both builders, so neither is cleared here.
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("corvane"));
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", "Corvane", 0U, icon.c_str(), title.c_str(), body,
                                       &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  // The message holds its own copy of the body, so this need not wait for the sending.
  g_free(body);
}

}  // namespace corvane::platform
