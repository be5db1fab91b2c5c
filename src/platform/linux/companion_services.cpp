#include "companion_services.hpp"

#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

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
    std::thread([self = shared_from_this()] { self->watchdog_.run(std::stop_token{}); }).detach();
  } catch (const std::system_error& error) {
    return Error{std::string("Could not start the companion watchdog: ") + error.what()};
  }
  return success();
}

void CompanionServices::stop_companion_for_quit() {
  tellaro::stop_companion_for_quit(slot_, connector_, supervisor_.endpoint());
}

}  // namespace tellaro::platform
