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
    check_once();
  }
}

void CompanionWatchdog::check_once() {
  // The probe runs without the lock so a Quit is never delayed by it.
  if (supervisor_.probe()) return;
  auto access = slot_.lock();
  if (access.closed()) return;
  if (auto& child = access.child()) {
    child->terminate();
    child->wait();
    child.reset();
  }
  auto respawned = supervisor_.respawn_companion();
  if (respawned) access.child() = std::move(respawned.value());
}

}  // namespace tellaro
