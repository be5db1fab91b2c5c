/*
 * Acts on a running application from outside: over the session bus it finds a process's tray menu,
 * clicks an entry and works out the icon's path, and over X11 it asks a window to close.
 * find_tray_menu repeats find_tray_menu_once until a menu appears. The resulting TrayMenu holds
 * the bus name and entry ids that the click and icon functions need, so the search comes first.
 * Nothing else is kept between calls. Failures end as an empty optional or false, without a
 * reason.
 */
#include "desktop_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <thread>

namespace tellaro::e2e {

namespace {

constexpr const char* kItemPath = "/org/ayatana/NotificationItem/com_brimwick_quorvane";
constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/com_brimwick_quorvane/Menu";

// Owns one GVariant reference. g_variant_get_child_value and g_variant_get_variant each return a
// new reference, so each of their results below needs its own owner.
struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The call consumes a floating args value, so callers pass g_variant_new directly and do not free
// it. A reply of another type than reply_type comes back as null, just like a timeout, so a
// non-null reply can be unpacked by that signature without more checks.
VariantPtr call(GDBusConnection* bus, const char* dest, const char* path, const char* interface,
                const char* method, GVariant* args, const char* reply_type, int timeout_ms = 2000) {
  return VariantPtr(g_dbus_connection_call_sync(bus, dest, path, interface, method, args,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr));
}

// Asks for the layout from the root item (id 0) at full depth (-1). In the reply "(u(ia{sv}av))"
// index 1 is the root node, and index 2 of that node is its list of children. Only these direct
// children are read, not the entries of submenus.
std::optional<std::map<std::string, int>> menu_entries(GDBusConnection* bus, const std::string& name) {
  VariantPtr layout = call(bus, name.c_str(), kMenuPath, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))", 1000);
  if (!layout) return std::nullopt;
  VariantPtr root(g_variant_get_child_value(layout.get(), 1));
  VariantPtr children(g_variant_get_child_value(root.get(), 2));
  std::map<std::string, int> entries;
  for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
    // Elements of an "av" array are boxed, so reaching a node takes two steps: fetch the element,
    // then open the variant inside it.
    VariantPtr boxed(g_variant_get_child_value(children.get(), i));
    VariantPtr child(g_variant_get_variant(boxed.get()));
    gint32 id = 0;
    g_variant_get_child(child.get(), 0, "i", &id);
    VariantPtr properties(g_variant_get_child_value(child.get(), 1));
    const char* label = nullptr;
    // "&s" borrows the text from properties, and the map copies it into its key before properties
    // is released. Entries without a label are left out, and of two equal labels the later id
    // wins.
    if (g_variant_lookup(properties.get(), "label", "&s", &label)) entries[label] = id;
  }
  return entries;
}

}  // namespace

// Makes one pass over the bus. A process can own several connections, so one with the right pid
// but no menu does not end the search.
std::optional<TrayMenu> find_tray_menu_once(pid_t pid) {
  std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), &g_object_unref);
  if (!bus) return std::nullopt;
  VariantPtr names = call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ListNames", nullptr, "(as)");
  if (!names) return std::nullopt;
  VariantPtr list(g_variant_get_child_value(names.get(), 0));
  for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
    const char* name = nullptr;
    g_variant_get_child(list.get(), i, "&s", &name);
    // Unique names start with a colon, such as ":1.42". A well-known name only points to a
    // connection that is listed under its unique name too.
    if (name[0] != ':') continue;
    VariantPtr owner = call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
    guint32 owner_pid = 0;
    // The connection may have closed since ListNames; then only this name is passed over.
    if (!owner) continue;
    g_variant_get(owner.get(), "(u)", &owner_pid);
    if (static_cast<pid_t>(owner_pid) != pid) continue;
    if (auto entries = menu_entries(bus.get(), name)) return TrayMenu{name, *entries};
  }
  return std::nullopt;
}

// The menu is exported shortly after the tray icon is created; give it a moment.
std::optional<TrayMenu> find_tray_menu(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    // Tried before the clock is checked, so there is at least one attempt, and an attempt begun
    // just before the deadline may finish after it.
    if (auto menu = find_tray_menu_once(pid)) return menu;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Sent without waiting for a reply: after "Quit" the process may end before it answers.
bool click_tray_entry(const TrayMenu& menu, const std::string& label) {
  auto entry = menu.entries.find(label);
  if (entry == menu.entries.end()) return false;
  std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), &g_object_unref);
  if (!bus) return false;
  std::unique_ptr<GDBusMessage, decltype(&g_object_unref)> message(
      g_dbus_message_new_method_call(menu.bus_name.c_str(), kMenuPath, "com.canonical.dbusmenu", "Event"),
      &g_object_unref);
  // The body holds the entry id, the event name, a data value that "clicked" does not need, and a
  // timestamp. The message takes over the floating variant.
  g_dbus_message_set_body(message.get(),
                          g_variant_new("(isvu)", entry->second, "clicked", g_variant_new_int32(0), 0u));
  g_dbus_message_set_flags(message.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  bool sent = g_dbus_connection_send_message(bus.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                             nullptr, nullptr);
  // Sending only queues the message; the flush waits until it is written out. True therefore means
  // the click left this process, not that the application acted on it.
  return sent && g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
}

std::optional<std::string> tray_icon_file(const TrayMenu& menu) {
  std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), &g_object_unref);
  if (!bus) return std::nullopt;
  // Get answers with "(v)", which is opened in two steps. A property that is not a string counts
  // as missing.
  auto property = [&](const char* name) -> std::optional<std::string> {
    VariantPtr reply = call(bus.get(), menu.bus_name.c_str(), kItemPath, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
    if (!reply) return std::nullopt;
    VariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
    VariantPtr value(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
    return std::string(g_variant_get_string(value.get(), nullptr));
  };
  auto dir = property("IconThemePath");
  auto name = property("IconName");
  if (!dir || !name) return std::nullopt;
  // Joins text only: "/tmp/icons" and "app" give "/tmp/icons/app.png". Whether that file exists is
  // left to the caller.
  return *dir + "/" + *name + ".png";
}

bool request_window_close(const std::string& title) {
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return false;
  Window root = DefaultRootWindow(display.get());
  Window parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display.get(), root, &root, &parent, &children, &count)) return false;
  bool sent = false;
  for (unsigned i = 0; i < count && !sent; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    // An unmapped window is passed over, so a hidden window with the same title is not asked to
    // close.
    if (!XGetWindowAttributes(display.get(), children[i], &attributes) || attributes.map_state != IsViewable) {
      continue;
    }
    if (XFetchName(display.get(), children[i], &name) && name) {
      if (title == name) {
        XEvent event{};
        // Format 32 makes the receiver read the data as longs: the protocol first, then the time.
        // With an empty event mask the X server delivers the event to the client that created the
        // window.
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sent = XSendEvent(display.get(), children[i], False, NoEventMask, &event) != 0;
        XFlush(display.get());
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return sent;
}

}  // namespace tellaro::e2e
