/*
 * Opens IPv4 connections with a limit on the connecting time and wraps each in a stream. The
 * socket starts non-blocking, so that poll can bound the wait, and is switched to blocking before
 * it is handed over. From then on the send and receive timeouts bound each call.
 */
#include "posix_tcp.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "unique_fd.hpp"

namespace tellaro::platform {

namespace {

class PosixTcpStream final : public TcpStream {
 public:
  explicit PosixTcpStream(UniqueFd fd) : fd_(std::move(fd)) {}

  bool set_send_timeout(std::chrono::milliseconds timeout) override {
    return set_timeout(SO_SNDTIMEO, timeout);
  }
  bool set_receive_timeout(std::chrono::milliseconds timeout) override {
    return set_timeout(SO_RCVTIMEO, timeout);
  }

  SendOutcome send_some(const char* data, std::size_t size) override {
    // With MSG_NOSIGNAL, a peer that has closed gives an error here instead of a SIGPIPE, which
    // would end the process by default.
    ssize_t sent = ::send(fd_.get(), data, size, MSG_NOSIGNAL);
    if (sent >= 0) return {SendOutcome::Kind::kSent, static_cast<std::size_t>(sent)};
    if (errno == EINTR) return {SendOutcome::Kind::kInterrupted};
    return {SendOutcome::Kind::kFailed};
  }

  long receive_some(char* buffer, std::size_t size) override {
    // Zero means the peer closed its side; a negative value covers errors and an expired timeout
    // alike.
    return static_cast<long>(::recv(fd_.get(), buffer, size, 0));
  }

 private:
  bool set_timeout(int option, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // 1500 ms becomes 1 second and 500000 microseconds. Zero in both fields means no timeout to
    // the kernel.
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return ::setsockopt(fd_.get(), SOL_SOCKET, option, &tv, sizeof tv) == 0;
  }

  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<TcpStream> PosixTcpConnector::connect(const Endpoint& endpoint,
                                                      std::chrono::milliseconds timeout) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  if (::inet_pton(AF_INET, endpoint.host.c_str(), &address.sin_addr) != 1) return nullptr;

  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return nullptr;

  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return nullptr;
    pollfd waiting{fd.get(), POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return nullptr;
    // poll also reports a failed attempt as ready, so SO_ERROR tells whether the connection was
    // made.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      return nullptr;
    }
  }

  int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixTcpStream>(std::move(fd));
}

}  // namespace tellaro::platform
