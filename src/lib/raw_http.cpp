/*
 * Repeats a TcpStream's single calls until the whole text is sent or the peer has closed.
 */
#include "raw_http.hpp"

namespace tellaro {

bool send_all(TcpStream& stream, std::string_view data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // With 10 bytes to send and 4 taken, the next round offers 6 from offset 4; an interrupted
    // call repeats the same range.
    SendOutcome outcome = stream.send_some(data.data() + sent, data.size() - sent);
    if (outcome.kind == SendOutcome::Kind::kInterrupted) continue;
    if (outcome.kind == SendOutcome::Kind::kFailed || outcome.bytes == 0) return false;
    sent += outcome.bytes;
  }
  return true;
}

std::optional<std::string> receive_until_closed(TcpStream& stream, std::size_t limit,
                                                std::chrono::steady_clock::time_point deadline,
                                                const std::function<bool()>& cancelled) {
  std::string reply;
  char buffer[512];
  while (reply.size() < limit) {
    if (cancelled && cancelled()) return std::nullopt;
    // A negative result can be a mere timeout of this one call, so the loop asks again until the
    // deadline has passed.
    long received = stream.receive_some(buffer, sizeof buffer);
    if (received == 0) return reply;
    if (received > 0) {
      reply.append(buffer, static_cast<std::size_t>(received));
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
  }
  return reply;  // a long answer is cut at the limit, which no proof needs
}

}  // namespace tellaro
