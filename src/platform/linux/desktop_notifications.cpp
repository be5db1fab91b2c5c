/*
 * Shows web notifications through the session bus and carries the answers back to the page. show()
 * sends Notify without waiting; the reply passes the server's id to shown(), which files the
 * page's notification in shown_ under that id. After that either side can end it: on_signal()
 * handles clicks and closures the server reports, on_page_closed() handles closures by the page,
 * and both find the entry through its id. Replies and signals are delivered by a GLib main loop,
 * so one has to be running.
 */
#include "desktop_notifications.hpp"

#include <string>

#include "app_identity.hpp"
#include "trace.hpp"

namespace tellaro::platform {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The installed desktop entry and icon carry this name.
constexpr const char* kDesktopEntry = "tellaro";

// State that one Notify call carries to its reply. owner is a shared cell that the destructor sets
// to null, so the reply can tell whether the object still exists; notification holds a reference
// that keeps the page's object alive until then.
struct PendingNotify {
  std::shared_ptr<DesktopNotifications*> owner;
  GObjectPtr<WebKitNotification> notification;
};

// Servers that support body markup would read a task title's "<" as markup.
std::string escaped(const gchar* text) {
  // Null counts as empty text, and -1 means the text ends at its NUL. For example "a<b" becomes
  // "a&lt;b".
  GCharPtr markup(g_markup_escape_text(text ? text : "", -1));
  return markup.get();
}

}  // namespace

std::unique_ptr<DesktopNotifications> DesktopNotifications::connect(Activated on_activated) {
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (!bus) return nullptr;
  std::unique_ptr<DesktopNotifications> notifications(new DesktopNotifications());
  // g_bus_get_sync() returned a reference of our own, which bus_ takes over and drops with the
  // object.
  notifications->bus_.reset(bus);
  notifications->on_activated_ = std::move(on_activated);
  notifications->alive_ = std::make_shared<DesktopNotifications*>(notifications.get());
  // The signal name is null, so one subscription brings all the service's signals and on_signal()
  // tells them apart. It holds the raw object pointer, which is why the destructor has to
  // unsubscribe.
  notifications->subscription_ = g_dbus_connection_signal_subscribe(
      bus, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifications::on_signal,
      notifications.get(), nullptr);
  return notifications;
}

DesktopNotifications::~DesktopNotifications() {
  *alive_ = nullptr;
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  // WebKit may keep these notifications longer than this object lives, so the "closed" handlers
  // that point here have to go.
  for (auto& [id, notification] : shown_) {
    g_signal_handlers_disconnect_by_data(notification.get(), this);
  }
}

void DesktopNotifications::show(WebKitNotification* notification) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // "default" is what a click on the notification itself invokes.
  g_variant_builder_add(&actions, "s", "default");
  // Actions travel as a flat list of key and label in turn: here the key "default" with the label
  // "Show".
  g_variant_builder_add(&actions, "s", "Show");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
  const std::string title = webkit_notification_get_title(notification) ? webkit_notification_get_title(notification) : "";
  const std::string body = escaped(webkit_notification_get_body(notification));
  // The 0 asks for a new notification instead of replacing one, and the final -1 leaves the expiry
  // to the server. g_variant_new() also consumes both builders, so neither is cleared here.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", std::string(kProductName).c_str(), 0u, kDesktopEntry,
                                       title.c_str(), body.c_str(), &actions, &hints, -1);

  auto* pending = new PendingNotify{alive_, GObjectPtr<WebKitNotification>(WEBKIT_NOTIFICATION(g_object_ref(notification)))};
  g_dbus_connection_call(
      bus_.get(), kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership first, so that the state is freed on the failure path too.
        std::unique_ptr<PendingNotify> pending(static_cast<PendingNotify*>(data));
        GError* raw_error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        GErrorPtr error(raw_error);
        if (!reply) {
          trace(std::string("notification-failed ") + (error ? error->message : ""));
          return;
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        // When the owner is gone, the notification's reference is dropped with pending and nothing
        // is filed.
        if (DesktopNotifications* self = *pending->owner) self->shown(id, std::move(pending->notification));
      },
      pending);
}

void DesktopNotifications::shown(guint32 id, GObjectPtr<WebKitNotification> notification) {
  trace("notification-shown " + std::to_string(id));
  // on_page_closed() receives only the notification object, so the id travels on it.
  g_object_set_data(G_OBJECT(notification.get()), "tellaro-notification-id", GUINT_TO_POINTER(id));
  g_signal_connect(notification.get(), "closed", G_CALLBACK(&DesktopNotifications::on_page_closed), this);
  shown_[id] = std::move(notification);
}

// The page closed its notification (after a click, or when it is no longer true): the desktop's goes too.
void DesktopNotifications::on_page_closed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const guint32 id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(notification), "tellaro-notification-id"));
  // No reply is awaited. The server's own NotificationClosed that follows finds no entry in shown_
  // and is ignored.
  g_dbus_connection_call(self->bus_.get(), kService, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  auto found = self->shown_.find(id);
  if (found == self->shown_.end()) return;
  g_signal_handlers_disconnect_by_data(found->second.get(), self);
  self->shown_.erase(found);
}

void DesktopNotifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                     GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const std::string name = signal;
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    // "&s" borrows the string from parameters, so action is not freed and is valid only as long as
    // they are.
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto found = self->shown_.find(id);
    // An id that is not filed here, such as another program's, is ignored.
    if (found == self->shown_.end()) return;
    trace(std::string("notification-activated ") + action);
    if (self->on_activated_) self->on_activated_();
    // Keeps the notification alive while the page handles the click and perhaps closes it.
    GObjectPtr<WebKitNotification> notification(WEBKIT_NOTIFICATION(g_object_ref(found->second.get())));
    webkit_notification_clicked(notification.get());
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    auto found = self->shown_.find(id);
    if (found == self->shown_.end()) return;
    // Disconnected before the entry goes, so a later close by the page sends no CloseNotification
    // for an id the server has already retired.
    g_signal_handlers_disconnect_by_data(found->second.get(), self);
    self->shown_.erase(found);
  }
}

}  // namespace tellaro::platform
