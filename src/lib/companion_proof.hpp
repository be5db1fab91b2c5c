#pragma once
// Before the app's secret goes anywhere (the printed browser address, the
// window's requests), the listener on the companion's port must prove that it
// holds the secret: it answers a fresh nonce with an HMAC keyed by the secret,
// which only a companion started with our secret file can compute and which
// reveals nothing of it. A program of another account that took the port
// first cannot answer, so it is handed nothing.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tcp.hpp"

namespace tellaro {

// Prefixed to the nonce before it is signed, so the proof can mean nothing else.
inline constexpr std::string_view kCompanionProofLabel = "tellaro-companion-proof:";

struct ProofQuestion {
  std::string nonce;     // lower-case hex, fresh for every question
  std::string expected;  // the answer only a holder of the secret gives
};

enum class ProofAnswer {
  kOurs,      // the expected proof came back
  kStranger,  // an answer, but not the proof: another program holds the port
  kNoAnswer,  // nothing listens or nothing answered (yet)
};

std::string companion_proof_request(const Endpoint& endpoint, std::string_view nonce);
ProofAnswer judge_proof_reply(std::string_view reply, std::string_view expected);
ProofAnswer ask_for_proof(TcpConnector& connector, const Endpoint& endpoint, const ProofQuestion& question,
                          const std::function<bool()>& cancelled = {});

enum class CompanionVerdict { kPending, kOurs, kStranger, kUnanswered };

struct TrustCheck {
  TcpConnector& connector;
  Endpoint endpoint;
  std::function<ProofQuestion()> new_question;
  // A companion we just started needs a moment to listen. Questions are asked
  // again until one is answered; once this much time passed without an
  // answer, `still_unanswered` is told (once), and the asking goes on.
  std::chrono::milliseconds patience{30000};
  std::chrono::milliseconds retry{150};
  std::function<void()> still_unanswered = {};
};

// Asks until the listener proves itself or answers wrongly; kUnanswered only
// when cancelled first.
CompanionVerdict establish_trust(const TrustCheck& check, const std::function<bool()>& cancelled = {});

// The verdict on the listener, settled once; callers waiting for it (the
// window's bridge, the printed address) are told when it is.
class CompanionTrust {
 public:
  using Listener = std::function<void(CompanionVerdict)>;
  // The first settle wins; listeners run on the settling thread.
  void settle(CompanionVerdict verdict);
  CompanionVerdict verdict() const;
  CompanionVerdict wait_for(std::chrono::milliseconds timeout) const;
  // Runs at once when already settled.
  void when_settled(Listener listener);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  CompanionVerdict verdict_ = CompanionVerdict::kPending;
  std::vector<Listener> listeners_;
};

// What the user is told when the secret was handed to nobody; empty for kOurs and kPending.
std::string untrusted_companion_sentence(CompanionVerdict verdict, const Endpoint& endpoint);

}  // namespace tellaro
