#pragma once
// The few TCP operations the shell needs, so the liveness probe and the raw
// tunnel stop request stay free of any socket API.
#include <chrono>
#include <cstddef>
#include <memory>

#include "endpoint.hpp"

namespace tellaro {

struct SendOutcome {
  enum class Kind { kSent, kInterrupted, kFailed };
  Kind kind;
  std::size_t bytes = 0;  // only meaningful for kSent
};

class TcpStream {
 public:
  virtual ~TcpStream() = default;  // closes the connection
  virtual bool set_send_timeout(std::chrono::milliseconds timeout) = 0;
  virtual bool set_receive_timeout(std::chrono::milliseconds timeout) = 0;
  virtual SendOutcome send_some(const char* data, std::size_t size) = 0;
  // Bytes received, 0 at end of stream, negative on failure or timeout.
  virtual long receive_some(char* buffer, std::size_t size) = 0;
};

class TcpConnector {
 public:
  virtual ~TcpConnector() = default;
  // Null when the connection could not be made within the timeout.
  virtual std::unique_ptr<TcpStream> connect(const Endpoint& endpoint,
                                             std::chrono::milliseconds timeout) = 0;
};

}  // namespace tellaro
