#include "companion_proof.hpp"

#include <thread>

#include "raw_http.hpp"

namespace tellaro {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{250};
constexpr std::chrono::milliseconds kReceiveSlice{100};
constexpr std::chrono::milliseconds kAnswerTimeout{2000};
constexpr std::size_t kReplyLimit = 8192;

}  // namespace

std::string companion_proof_request(const Endpoint& endpoint, std::string_view nonce) {
  return "GET /local-api/companion-proof?nonce=" + std::string(nonce) + " HTTP/1.1\r\nHost: " + endpoint.host + ":" +
         std::to_string(endpoint.port) + "\r\nConnection: close\r\n\r\n";
}

ProofAnswer judge_proof_reply(std::string_view reply, std::string_view expected) {
  if (reply.empty()) return ProofAnswer::kNoAnswer;
  if (expected.empty()) return ProofAnswer::kStranger;
  const bool ok_status = reply.substr(0, 9) == "HTTP/1.1 " || reply.substr(0, 9) == "HTTP/1.0 ";
  if (!ok_status || reply.substr(9, 4) != "200 ") return ProofAnswer::kStranger;
  auto body_start = reply.find("\r\n\r\n");
  if (body_start == std::string_view::npos) return ProofAnswer::kStranger;
  const std::string needle = "\"proof\":\"" + std::string(expected) + "\"";
  return reply.find(needle, body_start) != std::string_view::npos ? ProofAnswer::kOurs : ProofAnswer::kStranger;
}

ProofAnswer ask_for_proof(TcpConnector& connector, const Endpoint& endpoint, const ProofQuestion& question,
                          const std::function<bool()>& cancelled) {
  auto stream = connector.connect(endpoint, kConnectTimeout);
  if (!stream) return ProofAnswer::kNoAnswer;
  stream->set_send_timeout(kConnectTimeout);
  stream->set_receive_timeout(kReceiveSlice);
  if (!send_all(*stream, companion_proof_request(endpoint, question.nonce))) return ProofAnswer::kNoAnswer;
  auto reply = receive_until_closed(*stream, kReplyLimit, std::chrono::steady_clock::now() + kAnswerTimeout, cancelled);
  if (!reply) return ProofAnswer::kNoAnswer;
  return judge_proof_reply(*reply, question.expected);
}

CompanionVerdict establish_trust(const TrustCheck& check, const std::function<bool()>& cancelled) {
  const auto patience_ends = std::chrono::steady_clock::now() + check.patience;
  bool told = false;
  while (!(cancelled && cancelled())) {
    switch (ask_for_proof(check.connector, check.endpoint, check.new_question(), cancelled)) {
      case ProofAnswer::kOurs:
        return CompanionVerdict::kOurs;
      case ProofAnswer::kStranger:
        return CompanionVerdict::kStranger;
      case ProofAnswer::kNoAnswer:
        break;
    }
    if (!told && std::chrono::steady_clock::now() >= patience_ends) {
      told = true;
      if (check.still_unanswered) check.still_unanswered();
    }
    std::this_thread::sleep_for(check.retry);
  }
  return CompanionVerdict::kUnanswered;
}

void CompanionTrust::settle(CompanionVerdict verdict) {
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    if (verdict_ != CompanionVerdict::kPending || verdict == CompanionVerdict::kPending) return;
    verdict_ = verdict;
    listeners.swap(listeners_);
  }
  settled_.notify_all();
  for (auto& listener : listeners) listener(verdict);
}

CompanionVerdict CompanionTrust::verdict() const {
  std::lock_guard lock(mutex_);
  return verdict_;
}

CompanionVerdict CompanionTrust::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  settled_.wait_for(lock, timeout, [this] { return verdict_ != CompanionVerdict::kPending; });
  return verdict_;
}

void CompanionTrust::when_settled(Listener listener) {
  CompanionVerdict verdict;
  {
    std::lock_guard lock(mutex_);
    verdict = verdict_;
    if (verdict == CompanionVerdict::kPending) {
      listeners_.push_back(std::move(listener));
      return;
    }
  }
  listener(verdict);
}

std::string untrusted_companion_sentence(CompanionVerdict verdict, const Endpoint& endpoint) {
  const std::string address = endpoint.host + ":" + std::to_string(endpoint.port);
  switch (verdict) {
    case CompanionVerdict::kStranger:
      return "The program listening on " + address +
             " could not prove that it is your Tellaro companion (it may belong to another account), so the "
             "app's secret was given to nobody and the office cannot be used; end that program and start Tellaro again.";
    case CompanionVerdict::kUnanswered:
      return "Nothing on " + address +
             " has proved to be your Tellaro companion yet, so the app's secret goes to nobody until it does; "
             "if this lasts, see logs/companion.log in the app's data folder.";
    default:
      return {};
  }
}

}  // namespace tellaro
