#include "companion_watchdog.hpp"

#include <condition_variable>
#include <mutex>

namespace tellaro {

void CompanionWatchdog::start() {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void CompanionWatchdog::stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void CompanionWatchdog::run(std::stop_token stop) {
  std::mutex sleep_mutex;
  std::condition_variable_any sleeper;
  while (!stop.stop_requested()) {
    {
      // A stop request notifies the variable, so the wait ends at once.
      std::unique_lock lock(sleep_mutex);
      sleeper.wait_for(lock, stop, interval_, [] { return false; });
    }
    if (stop.stop_requested()) return;
    check_once([&stop] { return stop.stop_requested(); });
  }
}

void CompanionWatchdog::check_once(const std::function<bool()>& cancelled) {
  // The probe runs without the lock so a Quit is never delayed by it.
  Liveness liveness = supervisor_.probe(cancelled);
  if (liveness == Liveness::kAnswers) {
    unanswered_rounds_ = 0;
    return;
  }
  auto access = slot_.lock();
  if (access.closed()) return;
  auto& child = access.child();
  // Another program's server, even a silent one, is not ours to replace.
  if (liveness == Liveness::kSilent && !child) return;
  if (child && !child->wait_for(std::chrono::milliseconds(0))) {
    // Ours runs: still starting, or one slow answer. It gets its rounds first.
    const int allowed = liveness == Liveness::kRefused ? kStartingRoundsBeforeRestart : kSilentRoundsBeforeRestart;
    if (++unanswered_rounds_ < allowed) return;
  }
  unanswered_rounds_ = 0;
  if (child) {
    child->terminate();
    child->wait();
    child.reset();
  }
  auto respawned = supervisor_.respawn_companion();
  if (respawned) child = std::move(respawned.value());
}

}  // namespace tellaro
