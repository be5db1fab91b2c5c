/*
 * Declares the TcpConnector whose connect yields a TcpStream to an endpoint within a caller-given
 * timeout.
 */
#pragma once
#include "tcp.hpp"

namespace tellaro::platform {

class PosixTcpConnector final : public TcpConnector {
 public:
  std::unique_ptr<TcpStream> connect(const Endpoint& endpoint,
                                     std::chrono::milliseconds timeout) override;
};

}  // namespace tellaro::platform
