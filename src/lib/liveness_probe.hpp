#pragma once
#include <chrono>

#include "tcp.hpp"

namespace tellaro {

inline constexpr std::chrono::milliseconds kProbeConnectTimeout{250};

// A bare connect: a server that accepts but never answers still counts as alive.
inline bool companion_is_alive(TcpConnector& connector, const Endpoint& endpoint) {
  return connector.connect(endpoint, kProbeConnectTimeout) != nullptr;
}

}  // namespace tellaro
