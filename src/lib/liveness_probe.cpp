/*
 * Tells a working companion from a hung or absent one by sending a health request and reading just
 * enough of the reply to recognise an HTTP status line.
 */
#include "liveness_probe.hpp"

#include <string>
#include <string_view>

namespace tellaro {

namespace {

constexpr std::chrono::milliseconds kReceiveSlice{100};
constexpr std::string_view kStatusLinePrefix = "HTTP/1.";

}  // namespace

Liveness probe_companion(TcpConnector& connector, const Endpoint& endpoint,
                         const std::function<bool()>& cancelled) {
  auto stream = connector.connect(endpoint, kProbeConnectTimeout);
  if (!stream) return Liveness::kRefused;
  stream->set_send_timeout(kProbeConnectTimeout);
  // Short slices let the wait loop look at cancelled and the deadline between receives, instead of
  // blocking for the full answer time.
  stream->set_receive_timeout(kReceiveSlice);

  const std::string request = "GET /local-api/health HTTP/1.1\r\nHost: " + endpoint.host + ":" +
                              std::to_string(endpoint.port) + "\r\nConnection: close\r\n\r\n";
  std::size_t sent = 0;
  while (sent < request.size()) {
    SendOutcome outcome = stream->send_some(request.data() + sent, request.size() - sent);
    if (outcome.kind == SendOutcome::Kind::kInterrupted) continue;
    // The connection was accepted, so a failed send means silent, not refused.
    if (outcome.kind == SendOutcome::Kind::kFailed || outcome.bytes == 0) return Liveness::kSilent;
    sent += outcome.bytes;
  }

  std::string reply;
  auto deadline = std::chrono::steady_clock::now() + kProbeAnswerTimeout;
  // The reply may arrive in pieces, so bytes are gathered until the seven of the prefix can be
  // compared.
  while (reply.size() < kStatusLinePrefix.size()) {
    if (cancelled && cancelled()) return Liveness::kAnswers;
    char buffer[64];
    long received = stream->receive_some(buffer, sizeof buffer);
    if (received > 0) {
      reply.append(buffer, static_cast<std::size_t>(received));
    } else if (received == 0 || std::chrono::steady_clock::now() >= deadline) {
      return Liveness::kSilent;
    }
  }
  return reply.compare(0, kStatusLinePrefix.size(), kStatusLinePrefix) == 0 ? Liveness::kAnswers
                                                                           : Liveness::kSilent;
}

}  // namespace tellaro
