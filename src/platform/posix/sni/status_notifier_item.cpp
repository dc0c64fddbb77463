/*
 * Serves one tray item over D-Bus and tells panels when it changes. The constructor exports the
 * object and then watches for the watcher's name; whenever that name gains an owner, the item's
 * path is registered with it. The setters store the new state first and emit a signal after,
 * because most signals carry no value and panels come back through GetProperty to read it. Nothing
 * here locks, so the setters have to run on the thread whose main loop dispatches the D-Bus
 * callbacks.
 */
#include "platform/posix/sni/status_notifier_item.h"

#include <utility>

#include "platform/posix/sni/status_notifier_watcher.h"

namespace corvane::platform {
namespace {

// Signals go out under this name, so it has to equal the interface name in the XML below.
constexpr char kInterface[] = "org.kde.StatusNotifierItem";

// What panels read: the properties and signals of the StatusNotifierItem
// protocol. Activate and the other methods are answered and do nothing: the
// item is a menu (ItemIsMenu), which panels open themselves.
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Id" type="s" access="read"/>
    <property name="Category" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconAccessibleDesc" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionAccessibleDesc" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewIconThemePath"><arg name="icon_theme_path" type="s"/></signal>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* InterfaceInfo() {
  // Parsed on the first call and kept for the life of the process, so later items share it.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// D-Bus strings are UTF-8, so s has to be valid UTF-8.
GVariant* String(const std::string& s) { return g_variant_new_string(s.c_str()); }

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, const char* path, const char* menu_path,
                                       Look look)
    : bus_(bus), path_(path), menu_path_(menu_path), look_(std::move(look)) {
  // The empty setter slot fits the XML, where every property is read-only.
  static const GDBusInterfaceVTable vtable = {
      &StatusNotifierItem::CallMethod, &StatusNotifierItem::GetProperty, nullptr, {}};
  // Exported before the watch starts, so that a panel told of the path finds the object there. An
  // id of 0 means the export failed, and the destructor then has nothing to unregister.
  object_id_ =
      g_dbus_connection_register_object(bus_, path, InterfaceInfo(), &vtable, this, nullptr, nullptr);
  // Called at once when a watcher is there, and again whenever one comes
  // back: its new owner knows nothing of the items registered before.
  watch_id_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             &StatusNotifierItem::OnWatcherAppeared, nullptr, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
  // The watch and the exported object both hold a bare pointer to this item, so they have to end
  // before its members do.
  g_bus_unwatch_name(watch_id_);
  if (object_id_ != 0) g_dbus_connection_unregister_object(bus_, object_id_);
}

void StatusNotifierItem::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  Emit("NewStatus", g_variant_new("(s)", active ? "Active" : "Passive"));
}

void StatusNotifierItem::SetTitle(const std::string& title) {
  if (title == look_.title) return;
  look_.title = title;
  Emit("NewTitle");
  // The tooltip shows the title as well, so a panel that keeps a copy has to read it again.
  Emit("NewToolTip");
}

void StatusNotifierItem::SetIcon(const std::string& name, const std::string& description) {
  // A change of either one is enough: a new description under the same icon name still sends
  // NewIcon, as the interface has no signal for the description alone.
  if (name == look_.icon_name && description == look_.icon_description) return;
  look_.icon_name = name;
  look_.icon_description = description;
  Emit("NewIcon");
  Emit("NewToolTip");
}

// With no destination the signal is broadcast to whoever listens. A floating args, such as the one
// SetActive builds, is taken over by the call.
void StatusNotifierItem::Emit(const char* signal, GVariant* args) {
  // Nothing to tell on a bus that has gone away; the call says so and is
  // dropped.
  g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), kInterface, signal, args, nullptr);
}

GVariant* StatusNotifierItem::ToolTip() const {
  GVariantBuilder pixmaps;
  // The array stays empty, so the tooltip's icon is given by name only. The type is spelled out
  // because an empty array has no element to infer it from. g_variant_new ends the builder, which
  // leaves nothing to clear.
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  return g_variant_new("(sa(iiay)ss)", look_.icon_name.c_str(), &pixmaps, look_.title.c_str(), "");
}

// Returns a new floating value, which GDBus takes over from GetProperty, or null for an unknown
// name. A property added to the XML needs a line here with the same type.
GVariant* StatusNotifierItem::Property(const std::string& name) const {
  if (name == "Id") return g_variant_new_string("corvane");
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Status") return g_variant_new_string(active_ ? "Active" : "Passive");
  if (name == "Title") return String(look_.title);
  if (name == "IconName") return String(look_.icon_name);
  if (name == "IconAccessibleDesc") return String(look_.icon_description);
  if (name == "IconThemePath") return String(look_.icon_theme_path);
  // Status is only ever Active or Passive here, so there is no attention icon to name.
  if (name == "AttentionIconName" || name == "AttentionAccessibleDesc") return g_variant_new_string("");
  if (name == "ToolTip") return ToolTip();
  if (name == "ItemIsMenu") return g_variant_new_boolean(TRUE);
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "Menu") return g_variant_new_object_path(menu_path_.c_str());
  return nullptr;
}

GVariant* StatusNotifierItem::GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                          const gchar* property, GError** error, gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->Property(property);
  // A getter that returns null has to set the error, which becomes the reply to the caller.
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  }
  return value;
}

void StatusNotifierItem::CallMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant*, GDBusMethodInvocation* invocation, gpointer) {
  // The reply is empty because none of the declared methods has an out argument. Without a reply a
  // caller would wait until its timeout.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void StatusNotifierItem::OnWatcherAppeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self) {
  RegisterWithWatcher(bus, static_cast<StatusNotifierItem*>(self)->path_.c_str());
}

}  // namespace corvane::platform
