#pragma once
// The companion's supervisor, slot and watchdog wired to the POSIX layer; the
// same in the desktop and the headless shell.
#include <memory>

#include "companion_slot.hpp"
#include "companion_supervisor.hpp"
#include "companion_watchdog.hpp"
#include "posix_process.hpp"
#include "posix_tcp.hpp"
#include "xdg_folders.hpp"

namespace tellaro::platform {

class CompanionServices {
 public:
  explicit CompanionServices(Endpoint endpoint)
      : supervisor_(folders_, launcher_, connector_, std::move(endpoint)),
        watchdog_(supervisor_, slot_) {}

  const XdgFolders& folders() const { return folders_; }
  const Endpoint& endpoint() const { return supervisor_.endpoint(); }

  Status install_codex_integration();
  Status start_companion();
  // The watchdog's thread runs until the quit sequence (or these services) ends it.
  Status start_watchdog();
  void stop_companion_for_quit();

 private:
  XdgFolders folders_;
  PosixTcpConnector connector_;
  PosixProcessLauncher launcher_;
  CompanionSupervisor supervisor_;
  CompanionSlot slot_;
  CompanionWatchdog watchdog_;
};

}  // namespace tellaro::platform
