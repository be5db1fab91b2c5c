#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "tcp.hpp"

namespace tellaro {

// The raw quit request: it can end the tunnel, so it carries the app's secret
// like every other request to the companion.
std::string tunnel_stop_request(const Endpoint& endpoint, std::string_view secret);

inline constexpr std::chrono::milliseconds kTunnelStopConnectTimeout{250};
inline constexpr std::chrono::milliseconds kTunnelStopSendTimeout{250};
inline constexpr std::chrono::milliseconds kTunnelStopReceiveTimeout{500};

// Best effort: every failure just ends the attempt. Blocks for at most about
// one second. Without a secret nothing is sent: the listener never proved to
// be our companion.
void send_tunnel_stop(TcpConnector& connector, const Endpoint& endpoint, std::string_view secret);

}  // namespace tellaro
