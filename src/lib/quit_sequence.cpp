#include "quit_sequence.hpp"

#include "tunnel_stop.hpp"

namespace tellaro {

void stop_companion_for_quit(CompanionSlot& slot, TcpConnector& connector, const Endpoint& endpoint) {
  auto access = slot.lock();
  access.close();
  std::unique_ptr<ChildProcess> child = std::move(access.child());
  if (!child) return;
  send_tunnel_stop(connector, endpoint);
  child->terminate();
}

}  // namespace tellaro
