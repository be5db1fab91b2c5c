// A stand-in for the desktop's notification service: owns
// org.freedesktop.Notifications on the session bus, prints every call it gets
// as one JSON line on standard output, and emits the signals a user's click
// would cause when told so on standard input:
//   invoke <id> <action>   ActionInvoked(id, action)
//   close <id>             NotificationClosed(id, 2)
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// GDBus checks incoming calls against this description and rejects unknown methods and wrong
// argument types, so on_call can unpack without checks. Notify's input arguments have to stay in
// step with the format string there.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

GDBusConnection* connection = nullptr;
// Raised before use, so the first id is 1; 0 in a Notify call means that nothing is replaced.
guint32 last_id = 0;

std::string json(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    // Where char is signed, bytes from 0x80 up would be negative and be taken for control
    // characters. As unsigned values they pass through, which keeps UTF-8 text intact.
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += *c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += *c;
    }
  }
  return out + "\"";
}

void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Output to a pipe is buffered in blocks, so without the flush a reader would wait for a line
  // already printed.
  std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const std::string name = method;
  if (name == "Notify") {
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint32 timeout;
    // The & strings point into parameters and must not be freed, while actions and hints are owned
    // here and released below.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
    // A call that replaces 7 gets 7 back and leaves the counter alone; other calls get the next
    // number.
    const guint32 id = replaces ? replaces : ++last_id;
    std::string listed;
    const gchar* action;
    while (g_variant_iter_loop(actions, "&s", &action)) {
      if (!listed.empty()) listed += ',';
      listed += json(action);
    }
    g_variant_iter_free(actions);
    // Starts as null because the lookup leaves it untouched when the hint is absent. When found,
    // it points into hints, which is therefore released only after the line is printed.
    const gchar* entry = nullptr;
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    print_line("{\"call\":\"Notify\",\"id\":" + std::to_string(id) + ",\"sender\":" + json(sender) + ",\"app\":" + json(app) +
               ",\"icon\":" + json(icon) + ",\"summary\":" + json(summary) + ",\"body\":" + json(body) +
               ",\"actions\":[" + listed + "],\"desktopEntry\":" + json(entry ? entry : "") + "}");
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "CloseNotification") {
    guint32 id;
    g_variant_get(parameters, "(u)", &id);
    print_line("{\"call\":\"CloseNotification\",\"id\":" + std::to_string(id) + "}");
    // A null value answers with an empty tuple. No NotificationClosed follows from this call; that
    // signal is sent only for a close command.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetCapabilities") {
    const gchar* capabilities[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else {
    // Only GetServerInformation is left to reach this branch, as GDBus turns away methods not in
    // the description.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "tellaro-tests", "1", "1.2"));
  }
}

void emit(const char* signal, GVariant* parameters) {
  // A null destination broadcasts the signal to every subscriber. The call takes over the floating
  // reference of parameters.
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                signal, parameters, nullptr);
  // Sends the signal out before on_input prints its done line, so that line means the signal has
  // left this process.
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* raw = nullptr;
  // End of input and read errors both stop the loop, so closing standard input is how this program
  // is ended.
  if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  std::string line(raw);
  g_free(raw);
  unsigned id = 0;
  char action[64] = {0};
  // At most 63 characters fit beside the terminator, and reading stops at a space. "invoke 3
  // default" sends ActionInvoked(3, "default").
  if (std::sscanf(line.c_str(), "invoke %u %63s", &id, action) == 2) {
    emit("ActionInvoked", g_variant_new("(us)", id, action));
  } else if (std::sscanf(line.c_str(), "close %u", &id) == 1) {
    emit("NotificationClosed", g_variant_new("(uu)", id, 2u));
  }
  // Printed for unrecognised lines too, so the writer can wait for one answer per command.
  print_line("{\"done\":" + json(line.substr(0, line.find('\n')).c_str()) + "}");
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GError* error = nullptr;
  connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {nullptr}};
  // The object is registered before the name is requested, so a client that sees the name can
  // already call it.
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Without queueing, a name that already has an owner is reported at once through the second
  // callback, instead of this program waiting for its turn.
  g_bus_own_name_on_connection(
      connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer) { print_line("{\"ready\":true}"); },
      [](GDBusConnection*, const gchar*, gpointer loop) {
        std::fprintf(stderr, "the name is taken\n");
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
      },
      loop, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  // Hang-up is watched as well, so a closed input without further data still wakes on_input and
  // ends the loop.
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, loop);
  g_main_loop_run(loop);
  return 0;
}
