#include "single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace tellaro::platform {
namespace fs = std::filesystem;

namespace {

constexpr auto kConnectPatience = std::chrono::seconds(3);
constexpr auto kConnectRetry = std::chrono::milliseconds(25);
// How long a second start waits in all for the running instance to take its message.
constexpr auto kHandoverPatience = std::chrono::seconds(5);

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) {
    return Error{"Socket path too long: " + path.string()};
  }
  std::strcpy(address.sun_path, path.c_str());
  return address;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void set_timeout(int fd, int option, std::chrono::steady_clock::duration timeout) {
  auto micros = std::max<long long>(
      1000, std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
  timeval tv{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// True once the running instance took the message (it closes the connection
// to say so). It may be between taking the lock and listening, so connecting
// is retried for a moment; a running instance that never takes the message
// (stuck) is given up on when the patience runs out.
bool hand_over(const sockaddr_un& address, const HandoverMessage& message) {
  const auto started = std::chrono::steady_clock::now();
  while (true) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      auto left = kHandoverPatience - (std::chrono::steady_clock::now() - started);
      set_timeout(fd.get(), SO_SNDTIMEO, left);
      set_timeout(fd.get(), SO_RCVTIMEO, left);
      write_all(fd.get(), encode_handover(message));
      ::shutdown(fd.get(), SHUT_WR);
      char ack;
      ssize_t n;
      do {
        n = ::recv(fd.get(), &ack, 1, 0);
      } while (n < 0 && errno == EINTR);
      return n == 0;
    }
    if (std::chrono::steady_clock::now() - started >= kConnectPatience) return false;
    std::this_thread::sleep_for(kConnectRetry);
  }
}

// The running instance writes its process id into the lock file, so a stuck
// one can be named.
std::string holder_of(int lock_fd) {
  char buffer[32] = {};
  ssize_t n = ::pread(lock_fd, buffer, sizeof buffer - 1, 0);
  std::string text = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos ? text : std::string();
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const fs::path& runtime_dir,
                                                              const std::string& key,
                                                              const HandoverMessage& message) {
  fs::path lock_path = runtime_dir / (key + ".lock");
  fs::path socket_path = runtime_dir / (key + ".sock");
  auto address = socket_address(socket_path);
  if (!address) return address.error();

  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return Error{"Could not open " + lock_path.string() + ": " + std::strerror(errno)};
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      return Error{"Could not lock " + lock_path.string() + ": " + std::strerror(errno)};
    }
    if (hand_over(address.value(), message)) return std::unique_ptr<SingleInstance>{};
    // Waiting on would leave the user with nothing at all; a stuck instance
    // is not ended for them, as it may be busy rather than stuck.
    std::string holder = holder_of(lock.get());
    std::string named = holder.empty() ? "" : " (process " + holder + ")";
    return Error{"Tellaro is already running" + named + " but did not respond within " +
                 std::to_string(kHandoverPatience.count()) +
                 " seconds. If it is stuck, end it" +
                 (holder.empty() ? std::string() : " (kill " + holder + ")") + " and start Tellaro again."};
  }

  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock.get(), 0) == 0) (void)!::pwrite(lock.get(), pid.data(), pid.size(), 0);

  // The lock is ours, so any socket file left behind belongs to a dead instance.
  ::unlink(socket_path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return Error{std::string("Could not create a socket: ") + std::strerror(errno)};
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    return Error{"Could not listen on " + socket_path.string() + ": " + std::strerror(errno)};
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), std::move(listener)));
}

void SingleInstance::listen(HandoverHandler handler) {
  handler_ = std::move(handler);
  watch_ = GSourceId(g_unix_fd_add(listener_.get(), G_IO_IN, &SingleInstance::on_connection, this));
}

gboolean SingleInstance::on_connection(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  UniqueFd client(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (!client) return G_SOURCE_CONTINUE;
  // A client that connects and then stalls must not freeze the window.
  timeval timeout{1, 0};
  ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < 1024 * 1024) {
    ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  client.reset();  // closing is the acknowledgement
  if (auto message = decode_handover(bytes); message && self->handler_) self->handler_(*message);
  return G_SOURCE_CONTINUE;
}

}  // namespace tellaro::platform
