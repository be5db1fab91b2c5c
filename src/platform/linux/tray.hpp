#pragma once
// The tray icon (StatusNotifierItem) with its two-entry menu.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "glib_ptr.hpp"
#include "result.hpp"

typedef struct _AppIndicator AppIndicator;

namespace tellaro::platform {

class Tray {
 public:
  // Receives the chosen entry's id: "open" or "quit".
  using MenuHandler = std::function<void(const std::string& entry_id)>;

  // The icon is a PNG file named <icon_name>.png inside icon_dir.
  static Result<std::unique_ptr<Tray>> create(const std::filesystem::path& icon_dir,
                                              const std::string& icon_name, MenuHandler handler);

  // The title (shown as the tooltip by hosts that show one) says who works and who waits.
  void set_attention(int working, int waiting);

 private:
  Tray() = default;
  static void on_activate(GtkMenuItem* item, gpointer self);

  MenuHandler handler_;
  GObjectPtr<GtkWidget> menu_;  // a floating reference sunk and held here
  GObjectPtr<AppIndicator> indicator_;
};

}  // namespace tellaro::platform
