/*
 * Builds the stop request as plain HTTP text and sends it over a connection used for nothing else.
 */
#include "tunnel_stop.hpp"

#include <array>

#include "raw_http.hpp"

namespace tellaro {

std::string tunnel_stop_request(const Endpoint& endpoint, std::string_view secret) {
  return "POST /local-api/tunnel/stop HTTP/1.1\r\n"
         "Host: " + endpoint.host + ":" + std::to_string(endpoint.port) + "\r\n"
         "Authorization: Bearer " + std::string(secret) + "\r\n"
         "Content-Length: 0\r\n"
         "Connection: close\r\n"
         "\r\n";
}

void send_tunnel_stop(TcpConnector& connector, const Endpoint& endpoint, std::string_view secret) {
  if (secret.empty()) return;
  auto stream = connector.connect(endpoint, kTunnelStopConnectTimeout);
  if (!stream) return;
  // Set before the first send, since a stalled companion would hold up the quit. Time spent here
  // comes out of the quit budget: after 600 ms, 300 of the 900 ms remain for the child.
  stream->set_send_timeout(kTunnelStopSendTimeout);
  stream->set_receive_timeout(kTunnelStopReceiveTimeout);
  (void)send_all(*stream, tunnel_stop_request(endpoint, secret));

  // The answer does not matter; reading once gives the companion a moment to act.
  std::array<char, 128> reply{};
  (void)stream->receive_some(reply.data(), reply.size());
}

}  // namespace tellaro
