#pragma once
#include <chrono>
#include <string_view>

#include "tcp.hpp"

namespace tellaro {

inline constexpr std::string_view kTunnelStopRequest =
    "POST /local-api/tunnel/stop HTTP/1.1\r\n"
    "Host: 127.0.0.1\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";
static_assert(kTunnelStopRequest.size() == 95);

inline constexpr std::chrono::milliseconds kTunnelStopConnectTimeout{250};
inline constexpr std::chrono::milliseconds kTunnelStopSendTimeout{250};
inline constexpr std::chrono::milliseconds kTunnelStopReceiveTimeout{500};

// Best effort: every failure just ends the attempt. Blocks for at most about
// one second.
void send_tunnel_stop(TcpConnector& connector, const Endpoint& endpoint);

}  // namespace tellaro
