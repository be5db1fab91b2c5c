#include "quit_sequence.hpp"

#include <algorithm>

#include "tunnel_stop.hpp"

namespace tellaro {

void stop_companion_for_quit(CompanionSlot& slot, TcpConnector& connector, const Endpoint& endpoint,
                             std::string_view secret) {
  const auto started = std::chrono::steady_clock::now();
  auto access = slot.lock();
  access.close();
  std::unique_ptr<ChildProcess> child = std::move(access.child());
  if (!child) return;
  send_tunnel_stop(connector, endpoint, secret);
  child->request_stop();
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  auto grace = std::max(kQuitBudget - spent, kQuitMinimumGrace);
  if (!child->wait_for(grace)) {
    // A companion that cannot end by itself: killed, with everything it started.
    // Its runs stay recorded as running until the next companion marks them.
    child->terminate();
    child->wait_for(kQuitMinimumGrace);
  }
}

}  // namespace tellaro
