#pragma once
// What a desktop does to the application from outside: the tray host clicking
// a menu entry over D-Bus, and the window manager asking a window to close.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

namespace tellaro::e2e {

// The tray menu of the process: entry label -> dbusmenu id, through GetLayout.
struct TrayMenu {
  std::string bus_name;
  std::map<std::string, int> entries;
};

std::optional<TrayMenu> find_tray_menu(pid_t pid);
bool click_tray_entry(const TrayMenu& menu, const std::string& label);

// The icon file the tray item publishes (IconThemePath + IconName + ".png").
std::optional<std::string> tray_icon_file(const TrayMenu& menu);

// Sends WM_DELETE_WINDOW to the top-level window with this title, as a close button does.
bool request_window_close(const std::string& title);

}  // namespace tellaro::e2e
