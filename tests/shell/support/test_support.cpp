/*
 * Gives the shell's tests real system conditions to work against: scratch folders, file
 * permissions that bind even root, loopback TCP peers and a polling wait. A listener's accepting
 * thread starts a thread per connection, which runs the chosen behaviour on the socket and then
 * closes it. The destructor sets a shared stop flag, waits for these threads to end and only then
 * closes the listening socket.
 */
#include "test_support.hpp"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tellaro::test {
namespace fs = std::filesystem;

namespace {

// Capabilities are per thread; the raw calls change only the calling one.
struct ThreadCapabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

  // Loads the current sets first, so apply() writes back unchanged whatever the caller did not
  // edit.
  ThreadCapabilities() {
    if (::syscall(SYS_capget, &header, data) != 0) throw std::runtime_error("capget failed");
  }
  void apply() {
    if (::syscall(SYS_capset, &header, data) != 0) throw std::runtime_error("capset failed");
  }
};

// CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so the mask is 2 | 4 = 6 and both bits lie
// in data[0].
constexpr std::uint32_t kFileOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

FilePermissionsEnforced::FilePermissionsEnforced() {
  ThreadCapabilities caps;
  saved_effective_ = caps.data[0].effective;
  // Only the effective set shrinks; the destructor can raise the bits again because the permitted
  // set keeps them.
  caps.data[0].effective &= ~kFileOverrides;
  caps.apply();
}

FilePermissionsEnforced::~FilePermissionsEnforced() {
  ThreadCapabilities caps;
  // A thread that had neither bit before adds 0 here and gains nothing.
  caps.data[0].effective |= saved_effective_ & kFileOverrides;
  caps.apply();
}

TempDir::TempDir(const fs::path& base) {
  fs::create_directories(base);
  std::string pattern = (base / "tellaro-shell-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away the folder's own permissions, and without owner write and search
  // rights it can't be emptied. The error_code overloads keep failures here from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

namespace {

// With port 0 the kernel chooses, and bound_port receives the actual number. The caller owns the
// returned descriptor.
int bind_listener(std::uint16_t port, std::uint16_t* bound_port, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    throw std::runtime_error("could not listen on 127.0.0.1:" + std::to_string(port));
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *bound_port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

std::uint16_t free_port() {
  std::uint16_t port = 0;
  ::close(bind_listener(0, &port, 1));
  return port;
}

LocalListener::LocalListener(Behaviour behaviour, std::uint16_t port) : behaviour_(std::move(behaviour)) {
  fd_ = bind_listener(port, &port_, 16);
  acceptor_ = std::thread([this] {
    std::vector<std::thread> clients;
    while (!stopping_) {
      pollfd waiting{fd_, POLLIN, 0};
      // Waking every 20 ms lets the loop see stopping_ even when nobody connects; a blocking
      // accept would hold up the destructor's join.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      clients.emplace_back([this, client] {
        behaviour_(client, stopping_);
        ::close(client);
      });
    }
    for (auto& client : clients) client.join();
  });
}

LocalListener::~LocalListener() {
  stopping_ = true;
  acceptor_.join();
  ::close(fd_);
}

LocalListener::Behaviour LocalListener::silent() {
  return [](int, const std::atomic<bool>& stopping) {
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
}

LocalListener::Behaviour LocalListener::record_and_reply(std::string* received, std::string reply) {
  // Connections run the same behaviour object, possibly at once; the shared lock keeps each one's
  // bytes together in received.
  auto lock = std::make_shared<std::mutex>();
  return [received, reply, lock](int client, const std::atomic<bool>&) {
    timeval timeout{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string bytes;
    char buffer[256];
    // The request has no body: it is complete at the empty line.
    while (bytes.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      // On close, error or 2 s of silence, what arrived so far is still recorded and answered.
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard guard(*lock);
      *received += bytes;
    }
    ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
  };
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(step);
  }
  // Checks once more after the deadline: a 50 ms timeout with a 20 ms step checks at about 0, 20,
  // 40 and 60 ms, and a zero timeout still checks once.
  return condition();
}

}  // namespace tellaro::test
