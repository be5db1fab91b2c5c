#pragma once
#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

#include "companion_slot.hpp"
#include "companion_supervisor.hpp"
#include "result.hpp"

namespace tellaro {

inline constexpr std::chrono::milliseconds kWatchdogInterval{4000};
// Rounds in a row in which our companion accepted but did not answer before
// it counts as hung: one slow answer must not cost the user's running turns.
inline constexpr int kSilentRoundsBeforeRestart = 2;
// Rounds in a row in which our companion runs but does not listen yet: on a
// loaded machine Node.js can take many seconds to start, and killing it then
// only starts the wait again.
inline constexpr int kStartingRoundsBeforeRestart = 8;

// Starts a companion whenever none runs (ours ended, or another program's
// server went away), and replaces ours when it stops answering or never
// comes to listen.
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

  // One probe-and-restart round without the sleep; `cancelled` cuts the probe short.
  void check_once(const std::function<bool()>& cancelled = {});

 private:
  CompanionSupervisor& supervisor_;
  CompanionSlot& slot_;
  std::chrono::milliseconds interval_;
  int unanswered_rounds_ = 0;  // touched by one thread at a time: the watchdog's, or a test's
  std::jthread thread_;  // last: it ends before the members it uses go away
};

}  // namespace tellaro
