#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace tellaro {

// The platform's side of start-up. The order and which failures are fatal
// live in run_startup, not in the platform code.
class StartupSteps {
 public:
  virtual ~StartupSteps() = default;
  virtual Status create_main_window() = 0;
  virtual Status install_codex_integration() = 0;
  virtual Status start_companion() = 0;
  virtual Status start_watchdog() = 0;
  virtual Status create_tray() = 0;
  virtual Status register_autostart() = 0;
  virtual Status hide_main_window() = 0;
};

bool is_background_start(const std::vector<std::string>& arguments);

// Whether the window's web view may be driven by WebKitWebDriver. The argument
// alone is not enough: a launcher or a copied command line could carry it, and
// a driven window obeys whoever holds the inspector port. Only the test rig,
// which also sets kAutomationRigVariable to "1", gets a driven window.
bool is_automation_start(const std::vector<std::string>& arguments, const char* rig_variable);

// Runs the start-up steps after the single-instance guard was won. An error
// is fatal and ends start-up; autostart and hiding failures are ignored.
Status run_startup(StartupSteps& steps, bool background);

// Without a display there is no window, tray or login start: the companion is
// what the user still needs.
Status run_headless_startup(StartupSteps& steps);

std::string fatal_startup_message(const Error& error);

}  // namespace tellaro
