#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "posix_tcp.hpp"
#include "quit_sequence.hpp"
#include "startup_sequence.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {

class RecordingSteps final : public StartupSteps {
 public:
  std::set<std::string> failing;
  std::vector<std::string> ran;

  Status create_main_window() override { return step("window"); }
  Status install_codex_integration() override { return step("codex"); }
  Status start_companion() override { return step("companion"); }
  Status start_watchdog() override { return step("watchdog"); }
  Status create_tray() override { return step("tray"); }
  Status register_autostart() override { return step("autostart"); }
  Status hide_main_window() override { return step("hide"); }

 private:
  // The name is recorded before the failure check, so a failing step still shows up in ran. With
  // failing = {"window"}, ran becomes {"window"} and the error reads "window broke".
  Status step(const std::string& name) {
    ran.push_back(name);
    if (failing.count(name)) return Error{name + " broke"};
    return success();
  }
};

using Steps = std::vector<std::string>;

// The cases below fill this struct by position, so a changed field order means editing each of
// them. gtest finds PrintTo by argument-dependent lookup and shows the name instead of raw bytes.
struct StartupCase {
  const char* name;
  friend void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }
  bool background;
  std::set<std::string> failing;
  Steps expected_ran;
  std::string fatal;  // empty: start-up succeeds
};

class Startup : public testing::TestWithParam<StartupCase> {};

TEST_P(Startup, RunsTheStepsInOrderAndStopsAtAFatalOne) {
  RecordingSteps steps;
  steps.failing = GetParam().failing;
  Status result = run_startup(steps, GetParam().background);
  EXPECT_EQ(steps.ran, GetParam().expected_ran);
  if (GetParam().fatal.empty()) {
    EXPECT_TRUE(result.ok());
  } else {
    // ASSERT ends the test here on an unexpected success, so error() is read only from a failed
    // result.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(fatal_startup_message(result.error()), GetParam().fatal);
  }
}

// Leaves out "hide", which is expected only when background is true, and then last.
const Steps kAll = {"window", "codex", "companion", "watchdog", "tray", "autostart"};

// Failures up to and including the tray are fatal and cut the list at the failing step; autostart
// and hide may both fail and start-up still succeeds. The names become part of the test names, so
// gtest needs them unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Startup,
    testing::Values(
        StartupCase{"foreground", false, {}, kAll, ""},
        StartupCase{"background_hides_last", true, {}, Steps{"window", "codex", "companion", "watchdog", "tray", "autostart", "hide"}, ""},
        StartupCase{"window_failure", false, {"window"}, Steps{"window"}, "Failed to setup app: window broke"},
        StartupCase{"codex_failure_leaves_companion_unstarted", false, {"codex"}, Steps{"window", "codex"},
                    "Failed to setup app: codex broke"},
        StartupCase{"companion_failure", false, {"companion"}, Steps{"window", "codex", "companion"},
                    "Failed to setup app: companion broke"},
        StartupCase{"watchdog_thread_failure", false, {"watchdog"}, Steps{"window", "codex", "companion", "watchdog"},
                    "Failed to setup app: watchdog broke"},
        StartupCase{"tray_failure", true, {"tray"}, Steps{"window", "codex", "companion", "watchdog", "tray"},
                    "Failed to setup app: tray broke"},
        StartupCase{"autostart_and_hide_failures_ignored", true, {"autostart", "hide"},
                    Steps{"window", "codex", "companion", "watchdog", "tray", "autostart", "hide"}, ""}),
    [](const testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

// The instantiated suite above is called Cases/Startup, so this plain TEST can use the name
// Startup without a clash of fixtures.
TEST(Startup, HeadlessRunsOnlyWhatNeedsNoDisplay) {
  RecordingSteps steps;
  EXPECT_TRUE(run_headless_startup(steps).ok());
  EXPECT_EQ(steps.ran, (Steps{"codex", "companion", "watchdog"}));
}

TEST(BackgroundStart, OnlyTheExactWholeArgumentCounts) {
  EXPECT_TRUE(is_background_start({"--background"}));
  EXPECT_TRUE(is_background_start({"x", "--background"}));
  EXPECT_FALSE(is_background_start({}));
  EXPECT_FALSE(is_background_start({"--background=1"}));
  EXPECT_FALSE(is_background_start({"--Background"}));
  EXPECT_FALSE(is_background_start({"-background"}));
}

TEST(AutomationStart, NeedsTheArgumentAndTheRigVariableBoth) {
  struct Case {
    std::vector<std::string> arguments;
    // Null stands for a variable that is not set. Of the values tried, only "1" counts; an empty
    // one, "0" and "yes" do not.
    const char* rig;
    bool driven;
  };
  for (const Case& c : {
           Case{{"--automation"}, "1", true},
           Case{{"--background", "--automation"}, "1", true},
           Case{{"--automation"}, nullptr, false},
           Case{{"--automation"}, "", false},
           Case{{"--automation"}, "0", false},
           Case{{"--automation"}, "yes", false},
           Case{{}, "1", false},
           Case{{"--automation=1"}, "1", false},
           Case{{"--Automation"}, "1", false},
       }) {
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    // Streaming a null const char* is undefined behaviour, so an unset rig is printed as a word.
    EXPECT_EQ(is_automation_start(c.arguments, c.rig), c.driven) << shown << "rig=" << (c.rig ? c.rig : "unset");
  }
}

// Records what the quit sequence does to the companion; ends when asked, or never.
class FakeChild final : public ChildProcess {
 public:
  FakeChild(std::vector<std::string>* calls, std::chrono::milliseconds* longest_wait, bool ends_when_asked)
      : calls_(calls), longest_wait_(longest_wait), ends_when_asked_(ends_when_asked) {}
  int pid() const override { return 4242; }
  void request_stop() override {
    calls_->push_back("request_stop");
    asked_ = true;
  }
  void terminate() override { calls_->push_back("terminate"); }
  void wait() override {}
  // Returns at once and only keeps the longest timeout it was given. True needs both an earlier
  // request_stop and a child set to obey, so a stubborn child still reports false after terminate.
  bool wait_for(std::chrono::milliseconds timeout) override {
    calls_->push_back("wait_for");
    *longest_wait_ = std::max(*longest_wait_, timeout);
    return asked_ && ends_when_asked_;
  }

 private:
  // The records belong to the test, because the quit sequence is expected to empty the slot:
  // anything kept inside the child would be gone before it could be checked.
  std::vector<std::string>* calls_;
  std::chrono::milliseconds* longest_wait_;
  bool ends_when_asked_;
  bool asked_ = false;
};

struct QuitCase {
  const char* name;
  friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }
  bool ends_when_asked;
  // Empty when the listener never proved to be ours: then no tunnel stop carries the secret to it.
  std::string secret;
  std::vector<std::string> expected_calls;
};

class QuitSequence : public testing::TestWithParam<QuitCase> {};

// The companion is asked to end first, so it can end its Codex runs; only one
// that does not end within the budget is killed.
TEST_P(QuitSequence, StopsTheTunnelAsksTheCompanionToEndAndEmptiesTheSlot) {
  std::string received;
  test::LocalListener companion(test::LocalListener::record_and_reply(&received, "HTTP/1.1 200 OK\r\n\r\n"));
  platform::PosixTcpConnector connector;
  CompanionSlot slot;
  std::vector<std::string> calls;
  std::chrono::milliseconds longest_wait{0};
  slot.lock().child() = std::make_unique<FakeChild>(&calls, &longest_wait, GetParam().ends_when_asked);

  stop_companion_for_quit(slot, connector, Endpoint{"127.0.0.1", companion.port()}, GetParam().secret);

  if (GetParam().secret.empty()) {
    EXPECT_EQ(received, "");
  } else {
    // rfind from position 0 is a starts-with test. The line breaks around the header below make
    // sure that it begins its own line and that the secret is followed by nothing else.
    EXPECT_EQ(received.rfind("POST /local-api/tunnel/stop HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(received.find("\r\nAuthorization: Bearer " + GetParam().secret + "\r\n"), std::string::npos) << received;
  }
  EXPECT_EQ(calls, GetParam().expected_calls);
  // No single wait may exceed the whole budget, yet the longest must reach the minimum grace: a
  // near-zero timeout would leave the companion no time to end by itself.
  EXPECT_LE(longest_wait, kQuitBudget);
  EXPECT_GE(longest_wait, kQuitMinimumGrace);
  EXPECT_EQ(slot.lock().child(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitSequence,
    testing::Values(QuitCase{"companion_ends_when_asked", true, std::string(64, 'c'), {"request_stop", "wait_for"}},
                    QuitCase{"companion_that_does_not_end_is_killed",
                             false,
                             std::string(64, 'c'),
                             {"request_stop", "wait_for", "terminate", "wait_for"}},
                    QuitCase{"listener_never_proven_gets_no_tunnel_stop", true, "", {"request_stop", "wait_for"}}),
    [](const testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

TEST(QuitSequence, EmptySlotSendsNothing) {
  std::string received;
  test::LocalListener other_server(test::LocalListener::record_and_reply(&received, ""));
  platform::PosixTcpConnector connector;
  CompanionSlot slot;

  stop_companion_for_quit(slot, connector, Endpoint{"127.0.0.1", other_server.port()}, std::string(64, 'c'));
  // Gives the listener's thread time to record a connection; without the pause, an empty string
  // could merely mean that the bytes had not been stored yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(received, "");
}

}  // namespace
}  // namespace tellaro
