#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "companion_slot.hpp"
#include "companion_supervisor.hpp"
#include "companion_watchdog.hpp"
#include "posix_process.hpp"
#include "posix_tcp.hpp"
#include "liveness_probe.hpp"
#include "quit_sequence.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {

// Stands for the app's secret of a companion that proved to be ours.
const std::string kSecret(64, 'a');
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Overlapping matches count too, because the search resumes one character after the last hit: "aa"
// is found twice in "aaa", at 0 and at 1.
int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Running: neither gone nor a zombie, which has no command line left.
bool process_running(int pid) {
  return !test::read_file(fs::path("/proc") / std::to_string(pid) / "cmdline").empty();
}

// A temporary application folder laid out like build/app, with a stand-in companion.
class Supervisor : public testing::Test {
 protected:
  // The port is chosen before the supervisor is built, since endpoint() reads port_, and the same
  // number goes into the environment for the companion. The workspace variable gets a wrong value
  // on purpose: the first test checks that the companion sees the supervisor's own folder instead.
  void SetUp() override {
    folders_.profile = temp_.path() / "home";
    folders_.data = temp_.path() / "home/.local/share";
    folders_.resources = temp_.path() / "app";
    fs::create_directories(folders_.resources / "companion");
    fs::create_symlink(TELLARO_TEST_NODE, folders_.resources / "node");
    use_script("fake_companion.mjs");
    port_ = test::free_port();
    setenv("QUORVANE_COMPANION_PORT", std::to_string(port_).c_str(), 1);
    setenv("QUORVANE_WORKSPACE", "/inherited/value/is/replaced", 1);
    supervisor_ = std::make_unique<CompanionSupervisor>(folders_, launcher_, connector_, endpoint());
  }

  void TearDown() override {
    watchdog_.reset();  // stop and join before the slot goes away
    auto access = slot_.lock();
    if (access.child()) {
      access.child()->terminate();
      access.child()->wait();
    }
    unsetenv("QUORVANE_COMPANION_PORT");
    unsetenv("QUORVANE_WORKSPACE");
  }

  // Each fixture is copied to the same server.mjs, so the supervisor starts it without knowing of
  // the swap. SetUp has already put a script there, hence the overwriting; call this before the
  // companion is started.
  void use_script(const char* fixture) {
    fs::copy_file(fs::path(TELLARO_TEST_FIXTURES) / fixture, folders_.resources / "companion/server.mjs",
                  fs::copy_options::overwrite_existing);
  }

  Endpoint endpoint() const { return Endpoint{"127.0.0.1", port_}; }
  fs::path app_data() const { return folders_.data / "com.brimwick.quorvane"; }
  fs::path log() const { return app_data() / "logs/companion.log"; }
  // Something accepts connections on the port.
  bool alive() { return supervisor_->probe() != Liveness::kRefused; }

  void start_watchdog(std::chrono::milliseconds interval) {
    watchdog_ = std::make_unique<CompanionWatchdog>(*supervisor_, slot_, interval);
    watchdog_->start();
  }

  // Zero means that the slot holds no child. A child that has died but is still in the slot keeps
  // reporting its old pid.
  int child_pid() {
    auto access = slot_.lock();
    return access.child() ? access.child()->pid() : 0;
  }

  // The stand-in says so once its SIGUSR1 handler runs and it answers no more.
  bool hung_by_now(int pid) {
    const std::string line = "fake-companion-hung pid=" + std::to_string(pid);
    return test::wait_until([&] { return test::read_file(log()).find(line) != std::string::npos; }, 5s);
  }

  // Members are destroyed in reverse order, so the watchdog goes before the slot and the
  // supervisor it was given, and the supervisor before the folders, launcher and connector it was
  // built from.
  test::TempDir temp_;
  test::FixedFolders folders_;
  std::uint16_t port_ = 0;
  platform::PosixTcpConnector connector_;
  platform::PosixProcessLauncher launcher_;
  std::unique_ptr<CompanionSupervisor> supervisor_;
  CompanionSlot slot_;
  std::unique_ptr<CompanionWatchdog> watchdog_;
};

TEST_F(Supervisor, StartsTheCompanionWithItsFoldersEnvironmentAndLog) {
  // Prepares an existing log with mode 0644 in a folder with mode 0755. After the start the old
  // line must still be there, with the modes narrowed to 0600 and 0700.
  test::write_file(log(), "earlier run\n");
  fs::permissions(app_data(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(log(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  supervisor_->set_handover_environment({{"QUORVANE_LOCAL_API_TOKEN", "handed-over"}});

  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_NE(child_pid(), 0);
  ASSERT_TRUE(test::wait_until([&] { return alive(); }, 5s));
  // An open port does not prove that the output has reached the log, so this waits separately for
  // the stderr line before the text is read once for the checks below.
  ASSERT_TRUE(test::wait_until([&] { return count(test::read_file(log()), "fake-companion-stderr") == 1; }, 2s));

  const std::string text = test::read_file(log());
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u) << "the log is appended to, never truncated";
  EXPECT_TRUE(fs::is_directory(app_data() / "workspace"));
  EXPECT_FALSE(fs::exists(app_data() / "data")) << "the companion creates its data folder itself";
  // An earlier, more open layout (as older builds left it) is tightened: no other account reads the log.
  for (const fs::path& folder : {app_data(), app_data() / "workspace", app_data() / "logs"}) {
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  }
  EXPECT_EQ(fs::status(log()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  const fs::path res = folders_.resources;
  const std::string expectations[] = {
      "\"argv\":[\"" + (res / "companion/server.mjs").string() + "\"]",
      "\"cwd\":\"" + app_data().string() + "\"",
      "\"stdin\":\"pipe:[",  // the lifeline
      "\"stdout\":\"" + log().string() + "\"",
      "\"stderr\":\"" + log().string() + "\"",
      "\"QUORVANE_DATA_DIR\":\"" + (app_data() / "data").string() + "\"",
      "\"QUORVANE_WORKSPACE\":\"" + (app_data() / "workspace").string() + "\"",
      "\"QUORVANE_CODEX_ENTRYPOINT\":\"" + (res / "resources/codex/bin/codex").string() + "\"",
      "\"QUORVANE_CLOUDFLARED_ENTRYPOINT\":\"" + (res / "resources/cloudflared/cloudflared").string() + "\"",
      "\"QUORVANE_EXIT_WITH_STDIN\":\"1\"",
      "\"QUORVANE_LOCAL_API_TOKEN\":\"handed-over\"",
  };
  for (const std::string& expected : expectations) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  }
}

TEST_F(Supervisor, AnotherServerOnThePortMeansNothingStartedAndNoFolderCreated) {
  test::LocalListener other(test::LocalListener::silent(), port_);

  auto started = supervisor_->start_companion();
  ASSERT_TRUE(started.ok());
  // Success with a null child is a result of its own: nothing went wrong, but there was nothing to
  // start. The missing folder shows that the port is checked before anything is created.
  EXPECT_EQ(started.value(), nullptr);
  EXPECT_FALSE(fs::exists(app_data()));
}

TEST_F(Supervisor, MissingNodeFailsWithTheResourcesPath) {
  fs::remove(folders_.resources / "node");
  auto started = supervisor_->start_companion();
  ASSERT_FALSE(started.ok());
  // With neither location holding node, the error names the fallback under resources, which the
  // next test shows to be accepted.
  EXPECT_NE(started.error().message.find((folders_.resources / "resources/node").string()), std::string::npos)
      << started.error().message;
}

TEST_F(Supervisor, NodeUnderResourcesIsUsedWhenNotBesideTheExecutable) {
  fs::create_directories(folders_.resources / "resources");
  fs::rename(folders_.resources / "node", folders_.resources / "resources/node");
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  EXPECT_TRUE(test::wait_until([&] { return alive(); }, 5s));
}

TEST_F(Supervisor, WatchdogBringsAKilledCompanionBackWithinAboutFourSeconds) {
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_TRUE(test::wait_until([&] { return alive(); }, 5s));
  const int first = child_pid();
  start_watchdog(kWatchdogInterval);

  // The clock starts before the signal, so the measured time covers the whole outage.
  auto killed_at = Clock::now();
  ::kill(first, SIGKILL);
  // The port must first be seen closed; otherwise the next wait could be satisfied by the old
  // companion. That wait allows 8 s, more than the 5.5 s limit, so a somewhat late restart is
  // reported with its measured time.
  ASSERT_TRUE(test::wait_until([&] { return !alive(); }, 2s));
  ASSERT_TRUE(test::wait_until([&] { return alive(); }, 8s));
  auto back_after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed_at);

  EXPECT_NE(child_pid(), first);
  // One 4 s interval plus the stand-in's start-up; generous for a loaded machine.
  EXPECT_LE(back_after, 5500ms) << "back after " << back_after.count() << " ms";
  RecordProperty("back_after_ms", static_cast<int>(back_after.count()));
}

// Quit wakes the watchdog from its sleep and waits for its thread, which then
// restarts nothing, whichever way the sleep is configured.
TEST_F(Supervisor, QuitEndsTheWatchdogThreadWithoutWaitingOutItsSleep) {
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_TRUE(test::wait_until([&] { return alive(); }, 5s));
  // With an hour between rounds, the test can finish in time only if the stop request interrupts
  // the sleep. The request comes before the companion is stopped and the final stop() after it,
  // the order of a real quit.
  start_watchdog(std::chrono::hours(1));

  auto quit_at = Clock::now();
  watchdog_->request_stop();
  stop_companion_for_quit(slot_, connector_, endpoint(), kSecret);
  watchdog_->stop();
  // Far below the hour of sleep; generous for a loaded machine.
  EXPECT_LT(Clock::now() - quit_at, 2s);
}

TEST_F(Supervisor, StoppedWatchdogRestartsNothing) {
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_TRUE(test::wait_until([&] { return alive(); }, 5s));
  const int first = child_pid();
  start_watchdog(100ms);
  watchdog_->stop();

  ::kill(first, SIGKILL);
  ASSERT_TRUE(test::wait_until([&] { return !alive(); }, 2s));
  std::this_thread::sleep_for(600ms);  // six of the stopped watchdog's rounds
  EXPECT_FALSE(alive()) << "a stopped watchdog restarted the companion";
  // The dead child's pid is still in the slot, which shows that no round has touched it since the
  // watchdog was stopped.
  EXPECT_EQ(child_pid(), first);
}

TEST_F(Supervisor, ScriptThatExitsAtOnceIsRetriedAndTheLogGrows) {
  use_script("exits_at_once.mjs");
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  start_watchdog(1s);

  // The first line comes from the start above, so three lines mean at least two restarts by the
  // watchdog.
  EXPECT_TRUE(test::wait_until([&] { return count(test::read_file(log()), "exits-at-once") >= 3; }, 20s))
      << test::read_file(log());
}

TEST_F(Supervisor, FailedRespawnLeavesTheSlotEmptyAndIsRetried) {
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_TRUE(test::wait_until([&] { return alive(); }, 5s));
  // The running companion is not affected by the loss of the link; only the next start needs it.
  fs::remove(folders_.resources / "node");
  ::kill(child_pid(), SIGKILL);
  ASSERT_TRUE(test::wait_until([&] { return !alive(); }, 2s));

  // This watchdog's start() is not called, so rounds happen only at check_once(), on the test's
  // own thread. The slot can then be checked after each round without racing a timer.
  CompanionWatchdog watchdog(*supervisor_, slot_);
  watchdog.check_once();
  EXPECT_EQ(child_pid(), 0);

  fs::create_symlink(TELLARO_TEST_NODE, folders_.resources / "node");
  watchdog.check_once();
  EXPECT_NE(child_pid(), 0);
  EXPECT_TRUE(test::wait_until([&] { return alive(); }, 5s));
}

TEST_F(Supervisor, WatchdogStartsItsOwnCompanionWhenTheOtherServerGoesAway) {
  auto other = std::make_unique<test::LocalListener>(test::LocalListener::silent(), port_);
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  EXPECT_EQ(child_pid(), 0);

  CompanionWatchdog watchdog(*supervisor_, slot_);
  // Two rounds, because two silent ones are enough to have our own hung companion replaced; a
  // server that is not in the slot must survive the same count.
  watchdog.check_once();
  watchdog.check_once();
  EXPECT_EQ(child_pid(), 0) << "another program's server, even a silent one, is not ours to replace";

  other.reset();
  watchdog.check_once();
  EXPECT_NE(child_pid(), 0);
  EXPECT_TRUE(test::wait_until([&] { return alive(); }, 5s));
}

// However the shell ends, even killed, the companion's standard input closes:
// dropping the handle is what the kernel does for a shell that died.
TEST_F(Supervisor, CompanionSeesItsLifelineCloseWhenTheHandleGoes) {
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_TRUE(test::wait_until([&] { return alive(); }, 5s));
  const int pid = child_pid();

  slot_.lock().child().reset();
  EXPECT_TRUE(test::wait_until(
      [&] { return test::read_file(log()).find("fake-companion-lifeline-closed pid=" + std::to_string(pid)) != std::string::npos; },
      5s))
      << test::read_file(log());
  EXPECT_TRUE(test::wait_until([&] { return !alive(); }, 5s));
}

TEST_F(Supervisor, QuitAsksTheCompanionToEndBeforeAnythingHarsher) {
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_TRUE(test::wait_until([&] { return supervisor_->probe() == Liveness::kAnswers; }, 5s));
  const int pid = child_pid();

  auto quit_at = Clock::now();
  stop_companion_for_quit(slot_, connector_, endpoint(), kSecret);
  EXPECT_LT(Clock::now() - quit_at, kQuitBudget + 200ms);
  // Read without polling: the line must already be in the log when the quit sequence returns, as
  // must the port be closed.
  EXPECT_NE(test::read_file(log()).find("fake-companion-asked-to-stop pid=" + std::to_string(pid)), std::string::npos)
      << test::read_file(log());
  EXPECT_FALSE(alive());
}

// A companion too stuck to end by itself is killed at the end of the quit's
// budget; what it started goes with it, even in a session of its own.
TEST_F(Supervisor, CompanionKilledAtQuitTakesWhatItStartedAlong) {
  setenv("FAKE_COMPANION_DETACHED_CHILD", "1", 1);
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  // The child received its environment when it was started, so the variable can go at once and
  // will not reach later starts.
  unsetenv("FAKE_COMPANION_DETACHED_CHILD");
  ASSERT_TRUE(test::wait_until([&] { return supervisor_->probe() == Liveness::kAnswers; }, 5s));
  std::smatch found;
  // The match results hold iterators into this string, so it is declared outside the lambda and
  // must stay unchanged until the pid has been taken from found[1].
  std::string text;
  ASSERT_TRUE(test::wait_until(
      [&] {
        text = test::read_file(log());
        return std::regex_search(text, found, std::regex("fake-companion-detached-child pid=(\\d+)"));
      },
      5s));
  const int detached = std::stoi(found[1]);
  ASSERT_TRUE(process_running(detached));
  ::kill(child_pid(), SIGUSR1);  // its event loop stops: SIGTERM is never handled
  ASSERT_TRUE(hung_by_now(child_pid())) << test::read_file(log());

  stop_companion_for_quit(slot_, connector_, endpoint(), kSecret);
  EXPECT_TRUE(test::wait_until([&] { return !process_running(detached); }, 2s))
      << "the command the killed companion started still runs";
  // Cleans up after a failed expectation: TearDown ends only the child in the slot, and this
  // process has a session of its own.
  if (process_running(detached)) ::kill(detached, SIGKILL);
}

TEST_F(Supervisor, WatchdogReplacesOurCompanionOnceItStopsAnswering) {
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_TRUE(test::wait_until([&] { return supervisor_->probe() == Liveness::kAnswers; }, 5s));
  const int hung = child_pid();
  ::kill(hung, SIGUSR1);  // its event loop stops; the port still accepts
  // Node.js runs the signal's handler from its event loop: until then a probe can still be answered.
  ASSERT_TRUE(hung_by_now(hung)) << test::read_file(log());

  CompanionWatchdog watchdog(*supervisor_, slot_);
  watchdog.check_once();
  EXPECT_EQ(child_pid(), hung) << "one silent round may be a slow answer";
  watchdog.check_once();
  EXPECT_NE(child_pid(), hung);
  EXPECT_TRUE(test::wait_until([&] { return supervisor_->probe() == Liveness::kAnswers; }, 5s));
}

// Node.js can take many seconds to listen on a loaded machine: killing it
// then would only start the wait again, so a companion still starting gets
// its rounds, and only one that never comes to listen is replaced.
TEST_F(Supervisor, CompanionStillStartingIsGivenItsRoundsBeforeItIsReplaced) {
  // One hour in milliseconds, far beyond the test's length, so this companion never comes to
  // listen. The variable is removed after the start so that the replacement listens normally.
  setenv("FAKE_COMPANION_LISTEN_AFTER_MS", "3600000", 1);
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  unsetenv("FAKE_COMPANION_LISTEN_AFTER_MS");
  const int starting = child_pid();
  ASSERT_TRUE(test::wait_until([&] { return count(test::read_file(log()), "fake-companion-start") == 1; }, 5s));

  CompanionWatchdog watchdog(*supervisor_, slot_);
  // Runs one round fewer than the limit: if the constant were 5, rounds 1 to 4 would have to leave
  // the companion alone and the check_once() after the loop would replace it.
  for (int round = 1; round < kStartingRoundsBeforeRestart; ++round) watchdog.check_once();
  EXPECT_EQ(child_pid(), starting) << "a companion still starting was killed";
  EXPECT_EQ(count(test::read_file(log()), "fake-companion-start"), 1);

  watchdog.check_once();
  EXPECT_NE(child_pid(), starting);
  EXPECT_TRUE(test::wait_until([&] { return supervisor_->probe() == Liveness::kAnswers; }, 5s));
}

TEST_F(Supervisor, NoRestartOnceQuitHasBegun) {
  ASSERT_TRUE(start_companion_into_slot(*supervisor_, slot_).ok());
  ASSERT_TRUE(test::wait_until([&] { return alive(); }, 5s));

  stop_companion_for_quit(slot_, connector_, endpoint(), kSecret);
  ASSERT_TRUE(test::wait_until([&] { return !alive(); }, 2s));
  // An empty slot alone does not hold a watchdog back, as the failed respawn test shows. This one
  // is created after the quit and was not asked to stop, so it must learn from the shared state
  // that quitting has begun.
  CompanionWatchdog(*supervisor_, slot_).check_once();

  EXPECT_EQ(child_pid(), 0);
  // A companion started by mistake would need a moment to listen, so the port is checked only
  // after a pause.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(alive()) << "a companion was started after Quit";
}

}  // namespace
}  // namespace tellaro
