#pragma once
// The shell with a display: main window, tray, login start.
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "asset_table.hpp"
#include "companion_services.hpp"
#include "main_window.hpp"
#include "startup_sequence.hpp"
#include "tray.hpp"

namespace tellaro::platform {

class DesktopShell final : public StartupSteps {
 public:
  DesktopShell(std::shared_ptr<CompanionServices> services, std::filesystem::path runtime_dir);

  // Runs start-up once the event loop is up, then the loop; the exit code.
  // `automation`: the window may be driven by WebKitWebDriver (is_automation_start).
  int run(bool background, bool automation = false);

  // A second start: show and focus the window.
  void on_second_start();

  // The quit sequence, then the event loop ends. Also on SIGTERM, SIGINT and SIGHUP.
  void quit();
  // The quit sequence when the event loop can no longer run (the display is gone).
  void quit_without_event_loop();

  Status create_main_window() override;
  Status install_codex_integration() override;
  Status start_companion() override;
  Status start_watchdog() override;
  Status create_tray() override;
  Status register_autostart() override;
  Status hide_main_window() override;

 private:
  void on_menu(const std::string& entry_id);

  std::shared_ptr<CompanionServices> services_;
  std::filesystem::path runtime_dir_;
  AssetServer assets_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Tray> tray_;
  std::pair<int, int> attention_{0, 0};  // working, waiting
  bool background_ = false;
  bool automation_ = false;
  bool quitting_ = false;
  std::vector<GSourceId> stop_signals_;
};

}  // namespace tellaro::platform
