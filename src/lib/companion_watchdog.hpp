#pragma once
#include <chrono>
#include <stop_token>
#include <thread>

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
  ~CompanionWatchdog() { stop(); }
  CompanionWatchdog(const CompanionWatchdog&) = delete;
  CompanionWatchdog& operator=(const CompanionWatchdog&) = delete;

  // Runs run() on the watchdog's own thread. Throws std::system_error when no
  // thread can be created.
  void start();
  // Wakes the thread from its sleep and lets it end after the round in
  // progress, without waiting for it.
  void request_stop() { thread_.request_stop(); }
  // request_stop(), then waits for the thread to end.
  void stop();

  // Sleeps, probes, restarts; until the token asks to stop, which also ends
  // the sleep at once.
  void run(std::stop_token stop);

  // One probe-and-restart round without the sleep.
  void check_once();

 private:
  CompanionSupervisor& supervisor_;
  CompanionSlot& slot_;
  std::chrono::milliseconds interval_;
  std::jthread thread_;  // last: it ends before the members it uses go away
};

}  // namespace tellaro
