// tellaro-mcp-relay: the stdio end of the office's MCP server for the threads
// of the companion's own Codex. Codex starts one MCP server process per
// thread; instead of a Node.js process each, this relay (about a megabyte)
// connects the thread to the one office MCP server inside the companion.
//
//   tellaro-mcp-relay <port> [project folder]
//
// It introduces itself with the one-time ticket the companion issued for the
// thread (from QUORVANE_OFFICE_MCP_TICKET, never the command line) and the
// thread's folder, one line each, then copies bytes both ways until either
// side closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* ticket = std::getenv("QUORVANE_OFFICE_MCP_TICKET");
  if (argc < 2 || ticket == nullptr) return 2;
  const long port = std::strtol(argv[1], nullptr, 10);
  if (port <= 0 || port > 65535) return 2;
  // A closed pipe is reported by write(); the process need not die of it.
  std::signal(SIGPIPE, SIG_IGN);

  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
  const std::string header = std::string(ticket) + "\n" + (argc > 2 ? argv[2] : "") + "\n";
  if (!write_all(sock, header.data(), header.size())) return 1;

  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sock, POLLIN, 0}};
  char buffer[65536];
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents != 0) {
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Codex closed our input: the companion ends the session and closes its side.
        shutdown(sock, SHUT_WR);
        fds[0].fd = -1;
      } else if (!write_all(sock, buffer, static_cast<size_t>(got))) {
        return 0;
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t got = read(sock, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return 0;
      if (!write_all(STDOUT_FILENO, buffer, static_cast<size_t>(got))) return 0;
    }
  }
}
