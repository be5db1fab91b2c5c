#pragma once
// The companion's supervisor, slot and watchdog wired to the POSIX layer; the
// same in the desktop and the headless shell.
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "companion_proof.hpp"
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
  // Reads (or creates) the app's secret, then starts the companion with it.
  Status start_companion();
  // The watchdog's thread runs until the quit sequence (or these services) ends it.
  Status start_watchdog();
  void stop_companion_for_quit();

  // The app's secret; empty until start_companion() has read it. Give it out
  // only through trusted_local_api_token().
  const std::string& local_api_token() const { return local_api_token_; }
  // The secret once the listener proved to be our companion; empty before and otherwise.
  std::string trusted_local_api_token() const;
  // Settled once the listener on the port proved to be ours or failed to.
  CompanionTrust& trust() { return trust_; }

 private:
  void start_trust_check();

  XdgFolders folders_;
  PosixTcpConnector connector_;
  PosixProcessLauncher launcher_;
  CompanionSupervisor supervisor_;
  CompanionSlot slot_;
  CompanionWatchdog watchdog_;
  std::string local_api_token_;
  CompanionTrust trust_;
  std::jthread trust_check_;  // last: stopped and joined before anything it uses goes
  // Sentences for the office that start-up could otherwise only print.
  std::vector<std::string> startup_notices_;
};

}  // namespace tellaro::platform
