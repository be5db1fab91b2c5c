#pragma once
// The main window: a GTK window hosting the web view on the embedded office view.
#include <webkit2/webkit2.h>

#include <memory>

#include "asset_table.hpp"
#include "glib_ptr.hpp"
#include "result.hpp"

namespace tellaro::platform {

class MainWindow {
 public:
  // The server must outlive the window.
  static Result<std::unique_ptr<MainWindow>> create(const AssetServer& assets);

  void show_and_focus();
  void hide();

 private:
  MainWindow() = default;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  GObjectPtr<WebKitWebContext> context_;
  GtkToplevelPtr window_;
  WebKitWebView* view_ = nullptr;  // owned by window_
};

}  // namespace tellaro::platform
