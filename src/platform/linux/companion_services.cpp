#include "companion_services.hpp"

#include <cstdio>
#include <string>
#include <system_error>

#include "codex_integration.hpp"
#include "quit_sequence.hpp"
#include "trace.hpp"

namespace tellaro::platform {

Status CompanionServices::install_codex_integration() {
  auto report = tellaro::install_codex_integration(folders_);
  if (!report) return report.error();
  if (report.value().config_left_unchanged) {
    std::fprintf(stderr, "Tellaro: %s\n", report.value().config_left_unchanged->c_str());
  }
  return success();
}

Status CompanionServices::start_companion() {
  if (auto started = start_companion_into_slot(supervisor_, slot_); !started) return started;
  auto access = slot_.lock();
  trace(access.child() ? "companion-pid " + std::to_string(access.child()->pid())
                       : std::string("companion-already-running"));
  return success();
}

Status CompanionServices::start_watchdog() {
  try {
    watchdog_.start();
  } catch (const std::system_error& error) {
    return Error{std::string("Could not start the companion watchdog: ") + error.what()};
  }
  return success();
}

void CompanionServices::stop_companion_for_quit() {
  // Woken first, so the watchdog starts no new round while the companion stops;
  // joined last, when a round in progress has nothing left to restart.
  watchdog_.request_stop();
  tellaro::stop_companion_for_quit(slot_, connector_, supervisor_.endpoint());
  watchdog_.stop();
}

}  // namespace tellaro::platform
