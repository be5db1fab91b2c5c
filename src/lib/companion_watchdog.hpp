#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "companion_slot.hpp"
#include "companion_supervisor.hpp"
#include "result.hpp"

namespace tellaro {

inline constexpr std::chrono::milliseconds kWatchdogInterval{4000};

// Restarts the companion whenever its port stops accepting connections.
class CompanionWatchdog {
 public:
  CompanionWatchdog(CompanionSupervisor& supervisor, CompanionSlot& slot,
                    std::chrono::milliseconds interval = kWatchdogInterval)
      : supervisor_(supervisor), slot_(slot), interval_(interval) {}

  // Sleeps, probes, restarts; until the token asks to stop. The application
  // passes a token that never does: the thread ends with the process.
  void run(std::stop_token stop);

  // One probe-and-restart round without the sleep.
  void check_once();

 private:
  CompanionSupervisor& supervisor_;
  CompanionSlot& slot_;
  std::chrono::milliseconds interval_;
};

}  // namespace tellaro
