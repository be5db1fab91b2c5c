/*
 * Sends the fixed tunnel stop request over a fresh connection and reports nothing back, so callers
 * cannot tell whether it arrived.
 */
#include "tunnel_stop.hpp"

#include <array>

namespace tellaro {

void send_tunnel_stop(TcpConnector& connector, const Endpoint& endpoint) {
  auto stream = connector.connect(endpoint, kTunnelStopConnectTimeout);
  if (!stream) return;
  stream->set_send_timeout(kTunnelStopSendTimeout);
  stream->set_receive_timeout(kTunnelStopReceiveTimeout);

  std::size_t sent = 0;
  while (sent < kTunnelStopRequest.size()) {
    SendOutcome outcome =
        stream->send_some(kTunnelStopRequest.data() + sent, kTunnelStopRequest.size() - sent);
    if (outcome.kind == SendOutcome::Kind::kInterrupted) continue;
    // Zero bytes sent must end the loop too, or it could spin without progress. The read below
    // still follows a broken-off send.
    if (outcome.kind == SendOutcome::Kind::kFailed || outcome.bytes == 0) break;
    sent += outcome.bytes;
  }

  // The answer does not matter; reading once gives the companion a moment to act.
  std::array<char, 128> reply{};
  (void)stream->receive_some(reply.data(), reply.size());
}

}  // namespace tellaro
