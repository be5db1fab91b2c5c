#pragma once
// The main window: a GTK window hosting the web view on the embedded office view.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "asset_table.hpp"
#include "desktop_notifications.hpp"
#include "glib_ptr.hpp"
#include "result.hpp"
#include "script_bridge.hpp"

namespace tellaro::platform {

struct MainWindowOptions {
  // Must outlive the window.
  const AssetServer& assets;
  // The page asks for the secret through the bridge.
  std::function<void(BridgeAnswers::TokenAnswer)> request_local_api_token;
  // The page reports how many workers work and how many wait for the user.
  std::function<void(int working, int waiting)> attention_changed;
  // The web view may be driven by WebKitWebDriver; never for a user's start.
  bool automation = false;
};

class MainWindow {
 public:
  static Result<std::unique_ptr<MainWindow>> create(MainWindowOptions options);

  void show_and_focus();
  void hide();
  // A warning the user must see in the window, whether or not a page can show it.
  void show_warning(const std::string& text);

 private:
  MainWindow() = default;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  void notification_activated();

  BridgeAnswers bridge_answers_;  // before the view, which may call into it until it goes
  std::unique_ptr<DesktopNotifications> notifications_;
  GObjectPtr<WebKitWebContext> context_;
  GtkToplevelPtr window_;
  WebKitWebView* view_ = nullptr;  // owned by window_
};

}  // namespace tellaro::platform
