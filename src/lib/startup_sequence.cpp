/*
 * Reads the start mode from the command line and runs the platform's start-up steps in a fixed
 * order, handing the first fatal error back to the caller.
 */
#include "startup_sequence.hpp"

#include <algorithm>

#include "app_identity.hpp"

namespace tellaro {

bool is_background_start(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), kBackgroundArgument) != arguments.end();
}

bool is_automation_start(const std::vector<std::string>& arguments, const char* rig_variable) {
  // The null test comes first because a string_view must not be built from a null pointer.
  return rig_variable != nullptr && std::string_view(rig_variable) == "1" &&
         std::find(arguments.begin(), arguments.end(), kAutomationArgument) != arguments.end();
}

Status run_startup(StartupSteps& steps, bool background) {
  if (auto s = steps.create_main_window(); !s) return s;
  // Before the companion: in CompanionServices this step collects the notices that start_companion
  // passes on.
  if (auto s = steps.install_codex_integration(); !s) return s;
  if (auto s = steps.start_companion(); !s) return s;
  if (auto s = steps.start_watchdog(); !s) return s;
  if (auto s = steps.create_tray(); !s) return s;
  (void)steps.register_autostart();
  // The window is created for a background start too, and hidden only once the tray exists.
  if (background) (void)steps.hide_main_window();
  return success();
}

Status run_headless_startup(StartupSteps& steps) {
  if (auto s = steps.install_codex_integration(); !s) return s;
  if (auto s = steps.start_companion(); !s) return s;
  return steps.start_watchdog();
}

std::string fatal_startup_message(const Error& error) {
  return "Failed to setup app: " + error.message;
}

}  // namespace tellaro
