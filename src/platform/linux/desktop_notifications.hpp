#pragma once
// The office's web notifications shown by the desktop's notification service
// (org.freedesktop.Notifications on the session bus). The shell shows them
// itself, rather than leaving them to the web view, so that a click can bring
// the hidden window back before the page hears of it.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>

#include "glib_ptr.hpp"

namespace tellaro::platform {

class DesktopNotifications {
 public:
  // Runs when the user clicks a notification, before the page's click handler.
  using Activated = std::function<void()>;

  // Null without a session bus: the office then shows nothing on the desktop.
  static std::unique_ptr<DesktopNotifications> connect(Activated on_activated);
  ~DesktopNotifications();

  void show(WebKitNotification* notification);

 private:
  DesktopNotifications() = default;
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer self);
  static void on_page_closed(WebKitNotification* notification, gpointer self);
  void shown(guint32 id, GObjectPtr<WebKitNotification> notification);

  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
  Activated on_activated_;
  // What the service shows, by its id; the page's notification answers the click.
  std::map<guint32, GObjectPtr<WebKitNotification>> shown_;
  // Answers of Notify still on their way hold this, so a late one finds no dead object.
  std::shared_ptr<DesktopNotifications*> alive_;
};

}  // namespace tellaro::platform
