/*
 * Carries the companion from start-up to quit. The integration step and the secret file supply
 * what the companion receives through its environment, so both come before the launch. A
 * background thread then asks whatever listens on the endpoint to prove itself and records the
 * verdict in trust_, which decides whether the secret is given out. Quitting uses that same
 * verdict and takes the slot away from the watchdog before joining it.
 */
#include "companion_services.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "codex_integration.hpp"
#include "local_api_token.hpp"
#include "local_api_token_file.hpp"
#include "proof_question.hpp"
#include "quit_sequence.hpp"
#include "trace.hpp"

namespace tellaro::platform {

namespace {

// One sentence per line, as the companion reads them.
std::string notice_lines(const std::vector<std::string>& notices) {
  std::string text;
  for (std::string notice : notices) {
    // A line feed inside a notice would read as the start of another: "a\nb" and "c" must give the
    // two lines "a b" and "c".
    std::replace(notice.begin(), notice.end(), '\n', ' ');
    if (!text.empty()) text += '\n';
    text += notice;
  }
  return text;
}

}  // namespace

Status CompanionServices::install_codex_integration() {
  auto report = tellaro::install_codex_integration(folders_);
  if (!report) return report.error();
  // Neither notice is fatal: each one present is printed and kept for start_companion, and
  // start-up goes on.
  for (const auto& notice : {report.value().skills_not_installed, report.value().config_left_unchanged}) {
    if (!notice) continue;
    std::fprintf(stderr, "Tellaro: %s\n", notice->c_str());
    startup_notices_.push_back(*notice);
  }
  return success();
}

Status CompanionServices::start_companion() {
  auto data_dir = companion_data_dir(folders_);
  if (!data_dir) return data_dir.error();
  auto token = read_or_create_local_api_token(data_dir.value());
  if (!token) return Error{"Could not set up the app's secret: " + token.error().message};
  local_api_token_ = token.value();
  // Has to be set before start_companion_into_slot, which may launch the process that needs these
  // variables.
  supervisor_.set_handover_environment({
      {std::string(kLocalApiTokenVariable), local_api_token_},
      {"QUORVANE_STARTUP_NOTICES", notice_lines(startup_notices_)},
  });

  if (auto started = start_companion_into_slot(supervisor_, slot_); !started) return started;
  auto access = slot_.lock();
  if (access.child()) {
    trace("companion-pid " + std::to_string(access.child()->pid()));
  } else {
    trace("companion-already-running");
    // Said aloud: this companion is not ours to stop, and a user hunting a
    // stray process should know where it came from.
    std::fprintf(stderr,
                 "Tellaro: something already accepts connections on %s:%u, so no companion was started; "
                 "the office talks to it only if it proves to be your companion, and quitting Tellaro leaves it running.\n",
                 endpoint().host.c_str(), static_cast<unsigned>(endpoint().port));
  }
  // Runs in both cases: even with a child of our own in the slot, the secret is withheld until the
  // verdict is kOurs.
  start_trust_check();
  return success();
}

void CompanionServices::start_trust_check() {
  trust_check_ = std::jthread([this](std::stop_token stop) {
    // The thread's own copy, declared before `check` because the question lambda holds a reference
    // to it.
    const std::string secret = local_api_token_;
    TrustCheck check{connector_, endpoint(), [&secret] {
                       auto question = new_proof_question(secret);
                       // Without a question to ask, no answer can prove anything.
                       return question ? question.value() : ProofQuestion{};
                     }};
    // Only reports the silence; trust_ is settled further down, after establish_trust has
    // returned.
    check.still_unanswered = [this] {
      trace("companion-untrusted unanswered");
      std::fprintf(stderr, "Tellaro: %s\n", untrusted_companion_sentence(CompanionVerdict::kUnanswered, endpoint()).c_str());
    };
    CompanionVerdict verdict = establish_trust(check, [&stop] { return stop.stop_requested(); });
    // After a stop request the verdict may only mean that the check was cut short, so it is
    // neither reported nor settled.
    if (stop.stop_requested()) return;
    if (verdict == CompanionVerdict::kOurs) {
      trace("companion-proven");
    } else {
      trace("companion-untrusted stranger");
      std::fprintf(stderr, "Tellaro: %s\n", untrusted_companion_sentence(verdict, endpoint()).c_str());
    }
    trust_.settle(verdict);
  });
}

std::string CompanionServices::trusted_local_api_token() const {
  // send_tunnel_stop takes an empty secret as "send nothing", so an unproven listener gets no stop
  // request at quit.
  return trust_.verdict() == CompanionVerdict::kOurs ? local_api_token_ : std::string();
}

Status CompanionServices::start_watchdog() {
  // The thread's constructor reports failure by throwing; turned into a Status, it reaches
  // run_startup like any other failed step.
  try {
    watchdog_.start();
  } catch (const std::system_error& error) {
    return Error{std::string("Could not start the companion watchdog: ") + error.what()};
  }
  return success();
}

void CompanionServices::stop_companion_for_quit() {
  // Woken first, so the watchdog starts no new round while the companion stops;
  // joined last, when a round in progress has nothing left to restart.
  watchdog_.request_stop();
  // Asks without joining, so the stop below need not wait here for a check in progress.
  trust_check_.request_stop();
  tellaro::stop_companion_for_quit(slot_, connector_, supervisor_.endpoint(), trusted_local_api_token());
  watchdog_.stop();
}

}  // namespace tellaro::platform
