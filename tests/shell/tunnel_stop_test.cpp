#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <thread>

#include "liveness_probe.hpp"
#include "posix_tcp.hpp"
#include "support/test_support.hpp"
#include "tunnel_stop.hpp"

namespace tellaro {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kSecret(64, 'b');

Endpoint local(std::uint16_t port) { return Endpoint{"127.0.0.1", port}; }

std::string expected_request(std::uint16_t port) {
  return "POST /local-api/tunnel/stop HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAuthorization: Bearer " + kSecret + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}
const std::string kExpectedRequest = expected_request(hosting::kCompanionPort);

TEST(TunnelStop, SendsExactlyTheRawRequestWithTheSecret) {
  std::string received;
  test::LocalListener listener(
      test::LocalListener::record_and_reply(&received, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
  platform::PosixTcpConnector connector;

  send_tunnel_stop(connector, local(listener.port()), kSecret);

  EXPECT_EQ(received, expected_request(listener.port()));
}

TEST(TunnelStop, WithoutASecretNothingIsSent) {
  std::string received;
  test::LocalListener listener(test::LocalListener::record_and_reply(&received, ""));
  platform::PosixTcpConnector connector;
  send_tunnel_stop(connector, local(listener.port()), "");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(received, "");
}

struct TimeoutCase {
  const char* name;
  friend void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }
  enum class Peer { kNothingListening, kSilentServer, kFullBacklog } peer;
  std::chrono::milliseconds at_least;
  std::chrono::milliseconds at_most;
};

class TunnelStopTimeouts : public testing::TestWithParam<TimeoutCase> {};

// Each way the companion can fail to answer ends the attempt within its timeout.
TEST_P(TunnelStopTimeouts, GivesUpWithinItsTimeout) {
  platform::PosixTcpConnector connector;
  std::unique_ptr<test::LocalListener> listener;
  std::vector<std::unique_ptr<TcpStream>> backlog_fillers;
  std::uint16_t port = 0;
  int backlog_fd = -1;
  switch (GetParam().peer) {
    case TimeoutCase::Peer::kNothingListening:
      port = test::free_port();
      break;
    case TimeoutCase::Peer::kSilentServer:
      listener = std::make_unique<test::LocalListener>(test::LocalListener::silent());
      port = listener->port();
      break;
    case TimeoutCase::Peer::kFullBacklog: {
      // A listener that never accepts: once its queue is full, connects hang.
      port = test::free_port();
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(::listen(fd, 0), 0);
      for (int i = 0; i < 8; ++i) {
        if (auto stream = connector.connect(local(port), 100ms)) backlog_fillers.push_back(std::move(stream));
      }
      // Linux drops connection requests to a full accept queue, so connects hang.
      ASSERT_FALSE(connector.connect(local(port), kProbeConnectTimeout)) << "the kernel accepted every connection";
      backlog_fd = fd;
      break;
    }
  }

  auto start = Clock::now();
  send_tunnel_stop(connector, local(port), kSecret);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (backlog_fd >= 0) ::close(backlog_fd);

  EXPECT_GE(elapsed, GetParam().at_least);
  EXPECT_LE(elapsed, GetParam().at_most);
}

// A refused connection must end within 200 ms, below the least time of both waiting cases, so it
// can't pass by running into a timeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, TunnelStopTimeouts,
    testing::Values(TimeoutCase{"refused_connection", TimeoutCase::Peer::kNothingListening, 0ms, 200ms},
                    TimeoutCase{"connect_timeout", TimeoutCase::Peer::kFullBacklog, 240ms, 1000ms},
                    TimeoutCase{"receive_timeout", TimeoutCase::Peer::kSilentServer, 490ms, 1200ms}),
    [](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

// Partial and interrupted writes are continued; a write that sends nothing ends the attempt.
class ScriptedStream final : public TcpStream {
 public:
  // The sender owns and destroys the stream, so results go through pointers into the connector,
  // which must outlive it.
  explicit ScriptedStream(std::deque<SendOutcome> script, std::string* written, int* reads)
      : script_(std::move(script)), written_(written), reads_(reads) {}
  // Both setters report failure, so the write cases also show that the sender carries on without
  // these timeouts.
  bool set_send_timeout(std::chrono::milliseconds) override { return false; }
  bool set_receive_timeout(std::chrono::milliseconds) override { return false; }
  // Plays the next scripted result, or accepts everything once the script is empty. With 10 and 40
  // scripted, the 95-byte request goes out as 10, 40 and the remaining 45.
  SendOutcome send_some(const char* data, std::size_t size) override {
    SendOutcome next = script_.empty() ? SendOutcome{SendOutcome::Kind::kSent, size} : script_.front();
    if (!script_.empty()) script_.pop_front();
    if (next.kind == SendOutcome::Kind::kSent) {
      // Capped at the offered size, so append never reads past the caller's data.
      next.bytes = std::min(next.bytes, size);
      written_->append(data, next.bytes);
    }
    return next;
  }
  long receive_some(char*, std::size_t) override {
    ++*reads_;
    return -1;
  }

 private:
  std::deque<SendOutcome> script_;
  std::string* written_;
  int* reads_;
};

class ScriptedConnector final : public TcpConnector {
 public:
  std::deque<SendOutcome> script;
  std::string written;
  int reads = 0;
  // Each connect gets a fresh copy of the script but shares written and reads, so a second attempt
  // would show up as extra bytes and a second read.
  std::unique_ptr<TcpStream> connect(const Endpoint&, std::chrono::milliseconds) override {
    return std::make_unique<ScriptedStream>(script, &written, &reads);
  }
};

struct WriteCase {
  const char* name;
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
  std::deque<SendOutcome> script;
  std::string expected_written;
};

class TunnelStopWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(TunnelStopWrites, WritesUntilAllBytesAreSent) {
  ScriptedConnector connector;
  connector.script = GetParam().script;
  send_tunnel_stop(connector, Endpoint{}, kSecret);
  EXPECT_EQ(connector.written, GetParam().expected_written);
  EXPECT_EQ(connector.reads, 1);  // read once whatever happened to the write
}

using K = SendOutcome::Kind;
// An interrupted send writes nothing and is tried again, so 5 bytes are followed by the other 90.
// A send of 0 bytes or a failure leaves just the prefix written before it, 20 or 30 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TunnelStopWrites,
    testing::Values(
        WriteCase{"one_write", {}, kExpectedRequest},
        WriteCase{"partial_writes", {{K::kSent, 10}, {K::kSent, 40}}, kExpectedRequest},
        WriteCase{"interrupted_then_continued", {{K::kSent, 5}, {K::kInterrupted}, {K::kInterrupted}},
                  kExpectedRequest},
        WriteCase{"nothing_sent_stops", {{K::kSent, 20}, {K::kSent, 0}}, kExpectedRequest.substr(0, 20)},
        WriteCase{"failure_stops", {{K::kSent, 30}, {K::kFailed}}, kExpectedRequest.substr(0, 30)}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// The probe is a small HTTP request without the secret: any status line is an
// answer, a server that accepts and never answers is silent (hung), and a
// closed port is refused.
TEST(LivenessProbe, TellsAnswersFromSilenceFromRefusal) {
  platform::PosixTcpConnector connector;
  std::string received;
  std::uint16_t port;
  {
    test::LocalListener refusing(
        test::LocalListener::record_and_reply(&received, "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(probe_companion(connector, local(refusing.port())), Liveness::kAnswers);
    port = refusing.port();
  }
  EXPECT_EQ(received, "GET /local-api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n\r\n");
  {
    test::LocalListener closes_without_a_word(test::LocalListener::record_and_reply(&received, ""));
    EXPECT_EQ(probe_companion(connector, local(closes_without_a_word.port())), Liveness::kSilent);
  }
  {
    test::LocalListener hung(test::LocalListener::silent());
    auto started = Clock::now();
    EXPECT_EQ(probe_companion(connector, local(hung.port())), Liveness::kSilent);
    EXPECT_GE(Clock::now() - started, kProbeAnswerTimeout);
    port = hung.port();
  }
  EXPECT_EQ(probe_companion(connector, local(port)), Liveness::kRefused);
}

TEST(LivenessProbe, GivesUpWaitingWhenCancelledAndCountsItAnAnswer) {
  platform::PosixTcpConnector connector;
  test::LocalListener hung(test::LocalListener::silent());
  auto started = Clock::now();
  EXPECT_EQ(probe_companion(connector, local(hung.port()), [&] { return Clock::now() - started > 200ms; }),
            Liveness::kAnswers);
  EXPECT_LT(Clock::now() - started, kProbeAnswerTimeout);
}

}  // namespace
}  // namespace tellaro
