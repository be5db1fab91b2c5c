#pragma once
// The main window: a GTK window hosting the web view on the embedded office view.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "asset_table.hpp"
#include "glib_ptr.hpp"
#include "result.hpp"
#include "script_bridge.hpp"

namespace tellaro::platform {

class MainWindow {
 public:
  // The server must outlive the window. The page asks for the secret through the bridge.
  static Result<std::unique_ptr<MainWindow>> create(
      const AssetServer& assets, std::function<void(BridgeAnswers::TokenAnswer)> request_local_api_token);

  void show_and_focus();
  void hide();

 private:
  MainWindow() = default;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  BridgeAnswers bridge_answers_;  // before the view, which may call into it until it goes
  GObjectPtr<WebKitWebContext> context_;
  GtkToplevelPtr window_;
  WebKitWebView* view_ = nullptr;  // owned by window_
};

}  // namespace tellaro::platform
