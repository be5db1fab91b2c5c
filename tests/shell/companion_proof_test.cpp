// The listener on the companion's port gets the app's secret only after it
// answered a fresh nonce with the HMAC that only a holder of the secret can give.
#include "companion_proof.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "posix_tcp.hpp"
#include "proof_question.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every listener that plays the real companion is keyed with this value; the one with another
// secret uses 64 times the digit 8.
const std::string kSecret(64, '7');

// Computes the HMAC-SHA256 as 64 lowercase hex digits, directly with GLib, so expected proofs do
// not depend on the code under test. GLib allocates the text, so it is copied and then freed here.
std::string hmac_hex(const std::string& key, const std::string& message) {
  gchar* text = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(),
                                        reinterpret_cast<const guchar*>(message.data()), message.size());
  std::string result(text);
  g_free(text);
  return result;
}

// The content length is taken from the body, so each reply is consistent whatever proof it
// carries.
std::string ok_reply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: " + std::to_string(body.size()) +
         "\r\nconnection: close\r\n\r\n" + body;
}

// Answers each proof question as a server keyed with `key` would; `replay`
// answers every question with the first answer it gave, as a recorder would.
test::LocalListener::Behaviour proof_answerer(std::string key, bool replay = false) {
  // The memory of the first answer is shared through pointers because the behaviour is a copyable
  // function that has to keep it from one connection to the next.
  auto first = std::make_shared<std::optional<std::string>>();
  auto lock = std::make_shared<std::mutex>();
  return [key, replay, first, lock](int client, const std::atomic<bool>&) {
    std::string request;
    char buffer[256];
    // The request may arrive in pieces, so reading goes on until the blank line that ends the
    // headers. If the peer closes or the read fails first, no answer is sent.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // The nonce runs from behind the six characters of nonce= to the next space. From ?nonce=ab12
    // HTTP/1.1 this takes ab12.
    const auto at = request.find("nonce=") + 6;
    const std::string nonce = request.substr(at, request.find(' ', at) - at);
    std::string proof = hmac_hex(key, std::string(kCompanionProofLabel) + nonce);
    {
      // On the first question nothing is stored yet, so even a replaying server sends the right
      // proof and keeps it. On the second it sends that stored proof, which does not belong to the
      // new nonce.
      std::lock_guard guard(*lock);
      if (replay && *first) proof = **first;
      if (!*first) *first = proof;
    }
    const std::string reply = ok_reply("{\"proof\":\"" + proof + "\"}");
    ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
  };
}

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
ProofQuestion question() {
  auto made = platform::new_proof_question(kSecret);
  EXPECT_TRUE(made);
  return made.value();
}

// The expected answer is the HMAC of the label followed by the nonce, keyed with the secret. Two
// questions in a row must differ, or an answer recorded earlier would fit again.
TEST(CompanionProof, QuestionsAreFreshAndKeyedWithTheSecret) {
  ProofQuestion a = question(), b = question();
  EXPECT_EQ(a.nonce.size(), 64u);
  EXPECT_NE(a.nonce, b.nonce);
  EXPECT_EQ(a.expected, hmac_hex(kSecret, std::string(kCompanionProofLabel) + a.nonce));
  EXPECT_EQ(a.expected.find(kSecret), std::string::npos);
}

// Judging only compares the reply with the expected text, so any 64 characters will do as the
// proof. The right proof does not count with a 404 status, in a header, or with one character
// missing. An empty reply is kNoAnswer and not kStranger, because a peer that said nothing has not
// given a wrong answer.
TEST(CompanionProof, RepliesAreJudgedByStatusAndProof) {
  const std::string proof(64, 'e');
  struct Case {
    const char* name;
    std::string reply;
    ProofAnswer answer;
  };
  const Case cases[] = {
      {"the proof", ok_reply("{\"proof\":\"" + proof + "\"}"), ProofAnswer::kOurs},
      {"the proof from an HTTP/1.0 server", "HTTP/1.0 200 OK\r\n\r\n{\"proof\":\"" + proof + "\"}", ProofAnswer::kOurs},
      {"another proof", ok_reply("{\"proof\":\"" + std::string(64, 'd') + "\"}"), ProofAnswer::kStranger},
      {"the proof cut short", ok_reply("{\"proof\":\"" + proof.substr(0, 63) + "\"}"), ProofAnswer::kStranger},
      {"a refusal", "HTTP/1.1 401 Unauthorized\r\ncontent-length: 0\r\n\r\n", ProofAnswer::kStranger},
      {"not found", "HTTP/1.1 404 Not Found\r\n\r\n{\"proof\":\"" + proof + "\"}", ProofAnswer::kStranger},
      {"the proof in a header only", "HTTP/1.1 200 OK\r\nx-proof: \"proof\":\"" + proof + "\"\r\n\r\n{}",
       ProofAnswer::kStranger},
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", ProofAnswer::kStranger},
      {"nothing at all", "", ProofAnswer::kNoAnswer},
  };
  for (const Case& c : cases) EXPECT_EQ(judge_proof_reply(c.reply, proof), c.answer) << c.name;
  // Here the reply and the expectation are both empty, so a plain comparison would find them
  // equal.
  EXPECT_EQ(judge_proof_reply(ok_reply("{\"proof\":\"\"}"), ""), ProofAnswer::kStranger)
      << "an empty expectation proves nothing";
}

// One kind of peer on the port and the verdict that the check has to reach about it.
struct ListenerCase {
  const char* name;
  friend void PrintTo(const ListenerCase& c, std::ostream* os) { *os << c.name; }
  enum class Peer { kOurCompanion, kOtherKey, kReplaying, kRefusing, kSilent, kNothing } peer;
  CompanionVerdict verdict;
};

class TrustCheckAgainst : public testing::TestWithParam<ListenerCase> {};

TEST_P(TrustCheckAgainst, SettlesOnWhatTheListenerCanProve) {
  std::unique_ptr<test::LocalListener> listener;
  std::string received;
  switch (GetParam().peer) {
    case ListenerCase::Peer::kOurCompanion: listener = std::make_unique<test::LocalListener>(proof_answerer(kSecret)); break;
    case ListenerCase::Peer::kOtherKey: listener = std::make_unique<test::LocalListener>(proof_answerer(std::string(64, '8'))); break;
    case ListenerCase::Peer::kReplaying: listener = std::make_unique<test::LocalListener>(proof_answerer(kSecret, true)); break;
    case ListenerCase::Peer::kRefusing:
      // This peer records the request it receives, which gives the search for the secret at the
      // end of the test something to look through.
      listener = std::make_unique<test::LocalListener>(
          test::LocalListener::record_and_reply(&received, "HTTP/1.1 401 Unauthorized\r\ncontent-length: 0\r\n\r\n"));
      break;
    case ListenerCase::Peer::kSilent: listener = std::make_unique<test::LocalListener>(test::LocalListener::silent()); break;
    case ListenerCase::Peer::kNothing: break;
  }
  // For kNothing no listener is made, and the check is pointed at a free port instead.
  const std::uint16_t port = listener ? listener->port() : test::free_port();
  platform::PosixTcpConnector connector;
  int told_unanswered = 0;
  TrustCheck check{connector, Endpoint{"127.0.0.1", port}, [] { return question(); }, 300ms, 50ms,
                   [&] { ++told_unanswered; }};
  // Nothing that never answers settles the check: it goes on until cancelled.
  const auto started = Clock::now();
  // The three seconds count from started, so both checks of the replaying case share them.
  const auto cancelled = [&] { return Clock::now() - started > 3s; };

  CompanionVerdict verdict = establish_trust(check, cancelled);
  if (GetParam().peer == ListenerCase::Peer::kReplaying) {
    // Its first answer was right; the second question's is the first one again.
    ASSERT_EQ(verdict, CompanionVerdict::kOurs);
    verdict = establish_trust(check, cancelled);
  }
  EXPECT_EQ(verdict, GetParam().verdict);
  // The callback comes once when the peer stays unanswered, not once per attempt, and not at all
  // when a verdict is reached.
  EXPECT_EQ(told_unanswered, GetParam().verdict == CompanionVerdict::kUnanswered ? 1 : 0);
  EXPECT_EQ(received.find(kSecret), std::string::npos) << "the question itself carries the secret";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustCheckAgainst,
    testing::Values(ListenerCase{"our_companion", ListenerCase::Peer::kOurCompanion, CompanionVerdict::kOurs},
                    ListenerCase{"a_server_with_another_secret", ListenerCase::Peer::kOtherKey, CompanionVerdict::kStranger},
                    ListenerCase{"a_server_replaying_an_answer", ListenerCase::Peer::kReplaying, CompanionVerdict::kStranger},
                    ListenerCase{"a_server_that_refuses", ListenerCase::Peer::kRefusing, CompanionVerdict::kStranger},
                    ListenerCase{"a_silent_server", ListenerCase::Peer::kSilent, CompanionVerdict::kUnanswered},
                    ListenerCase{"nothing_listening", ListenerCase::Peer::kNothing, CompanionVerdict::kUnanswered}),
    [](const testing::TestParamInfo<ListenerCase>& info) { return info.param.name; });

// A companion just started needs a moment before it listens; the check waits for it.
TEST(TrustCheck, WaitsForACompanionThatListensLate) {
  // The port is chosen before anything listens on it, so the check can start with the address that
  // the listener takes later.
  const std::uint16_t port = test::free_port();
  // Declared outside the thread so that the listener stays alive after the starter has finished.
  std::unique_ptr<test::LocalListener> late;
  std::thread starter([&] {
    std::this_thread::sleep_for(300ms);
    late = std::make_unique<test::LocalListener>(proof_answerer(kSecret), port);
  });
  platform::PosixTcpConnector connector;
  TrustCheck check{connector, Endpoint{"127.0.0.1", port}, [] { return question(); }, 5s, 50ms};
  // The listener appears after 300 ms, well inside the 5 s given to the check. EXPECT lets the
  // test reach the join below even when the verdict is wrong.
  EXPECT_EQ(establish_trust(check), CompanionVerdict::kOurs);
  starter.join();
}

// With one hour allowed, only the cancellation after 200 ms can end the check in time. The limit
// of 2 s leaves room for a slow machine and still fails if the cancellation goes unnoticed.
TEST(TrustCheck, ACancelledCheckEndsAtOnceUnanswered) {
  platform::PosixTcpConnector connector;
  TrustCheck check{connector, Endpoint{"127.0.0.1", test::free_port()}, [] { return question(); }, 1h, 50ms};
  std::atomic<bool> cancelled{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancelled = true;
  });
  const auto started = Clock::now();
  EXPECT_EQ(establish_trust(check, [&] { return cancelled.load(); }), CompanionVerdict::kUnanswered);
  EXPECT_LT(Clock::now() - started, 2s);
  canceller.join();
}

// One waiter registers before the verdict and one after it, and each must hear kStranger once.
// Before anything is settled, wait_for gives up after its 10 ms and returns kPending.
TEST(CompanionTrust, SettlesOnceAndTellsEveryWaiter) {
  CompanionTrust trust;
  std::vector<CompanionVerdict> heard;
  trust.when_settled([&](CompanionVerdict v) { heard.push_back(v); });
  EXPECT_EQ(trust.wait_for(10ms), CompanionVerdict::kPending);
  std::thread settler([&] { trust.settle(CompanionVerdict::kStranger); });
  EXPECT_EQ(trust.wait_for(5s), CompanionVerdict::kStranger);
  // wait_for may return while settle is still running on its thread, so the join comes before
  // heard is used here again.
  settler.join();
  trust.settle(CompanionVerdict::kOurs);  // too late: the first verdict stands
  trust.when_settled([&](CompanionVerdict v) { heard.push_back(v); });
  EXPECT_EQ(heard, (std::vector<CompanionVerdict>{CompanionVerdict::kStranger, CompanionVerdict::kStranger}));
}

}  // namespace
}  // namespace tellaro
