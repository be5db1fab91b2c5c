// The real application folder (build/app) under a virtual display and a
// private session bus, with a temporary home.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <map>
#include <memory>

#include "app_process.hpp"
#include "desktop_session.hpp"
#include "posix_tcp.hpp"
#include "support/test_support.hpp"

namespace tellaro::e2e {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Also the text searched for in the autostart entry's Exec line, so the comparison depends on how
// TELLARO_APP_DIR is spelled, not only on which file it leads to.
const fs::path kApp = fs::path(TELLARO_APP_DIR) / "tellaro";
const std::string kPageUri = "tellaro://tellaro.localhost/index.html";

// True for any listener on the port, so a positive answer does not say whose server it is. Null
// from connect counts as not accepting.
bool port_accepts(std::uint16_t port) {
  platform::PosixTcpConnector connector;
  return connector.connect(Endpoint{"127.0.0.1", port}, 250ms) != nullptr;
}

// Gone, or only a zombie waiting for a reaper.
bool process_gone(int pid) {
  // A process that has been reaped has no stat file, so the failed read already means gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The command name stands in parentheses and may itself contain spaces or a closing parenthesis,
  // so the last one is searched for. In "42 (a) b) Z 1" it is at index 8 and the state letter at
  // index 10.
  auto close_paren = line.rfind(')');
  return close_paren != std::string::npos && line.size() > close_paren + 2 && line[close_paren + 2] == 'Z';
}

// For failure messages: which process holds the port.
std::string listeners_on(std::uint16_t port) {
  // -H drops the header line, so the text is empty when nobody listens. Errors of ss itself are
  // folded in and end up in the failure message.
  std::string command = "ss -ltnpH 'sport = :" + std::to_string(port) + "' 2>&1";
  // unique_ptr skips its deleter for null, so a failed popen gives an empty text and no pclose
  // call.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string text;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
  return text;
}

// "companion-pid 4711" has its space at index 13, so the text from 14 on gives 4711. A missing
// line gives 0, which callers take as no companion.
int pid_from(const std::optional<std::string>& line) {
  return line ? std::stoi(line->substr(line->find(' ') + 1)) : 0;
}

// Each test gets its own home, runtime folder and port, while the display and the session bus are
// shared. Tests start the application with start(), then call remember_companion() so that a
// companion outliving a failed test is still killed in TearDown.
class AppE2E : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kApp)) << "build the application first (make build)";
    // mkdtemp creates only the last folder of its pattern, so the parent has to exist first.
    fs::create_directories(TELLARO_E2E_SCRATCH);
    std::string pattern = std::string(TELLARO_E2E_SCRATCH) + "/run-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    runtime_ = test_runtime_.path() / "run";
    fs::create_directories(runtime_);
    // The XDG base directory rules ask for a runtime folder that only its owner can access, mode
    // 0700.
    fs::permissions(runtime_, fs::perms::owner_all);
    // Chosen before the application starts, so a test can put its own listener on the port first.
    port_ = test::free_port();
    // XDG variables take precedence over HOME, so overriding HOME alone would let values from the
    // tester's own session point the application at real folders.
    env_ = {
        {"HOME", (root_ / "home").string()},
        {"XDG_DATA_HOME", (root_ / "home/.local/share").string()},
        {"XDG_CONFIG_HOME", (root_ / "home/.config").string()},
        {"XDG_CACHE_HOME", (root_ / "home/.cache").string()},
        {"XDG_RUNTIME_DIR", runtime_.string()},
        {"CODEX_HOME", (root_ / "home/.codex").string()},
        {"QUORVANE_COMPANION_PORT", std::to_string(port_)},
        {"QUORVANE_EVENTS_PORT", "0"},
        {"TELLARO_TRACE_EVENTS", "1"},
    };
    fs::create_directories(root_ / "home");
  }

  // The test body's AppProcess objects are already destroyed at this point. A companion that is
  // still alive would keep the port and its files in use, so it is killed before the folder is
  // removed.
  void TearDown() override {
    for (int pid : companions_) {
      if (!process_gone(pid)) ::kill(pid, SIGKILL);
    }
    // With an error code remove_all does not throw, so a file that cannot be removed does not fail
    // a test that passed.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Works on a copy of env_, so extra affects this one start and wins over the shared values. Two
  // starts in one test share home and runtime folder, which lets the second find the first.
  std::unique_ptr<AppProcess> start(std::vector<std::string> arguments = {},
                                    std::map<std::string, std::string> extra = {}) {
    auto env = env_;
    for (auto& [name, value] : extra) env[name] = value;
    return std::make_unique<AppProcess>(kApp, arguments, env);
  }

  int remember_companion(AppProcess& app) {
    int pid = pid_from(app.wait_for_line("companion-pid ", 10s));
    // Recorded before the caller asserts anything, so a test that stops early still has its
    // companion cleaned up.
    if (pid) companions_.push_back(pid);
    return pid;
  }

  fs::path home() const { return root_ / "home"; }

  // Makes a recording script the session's default program for the given schemes; returns the file
  // it appends each address it is started with to.
  fs::path install_link_handler(const std::string& name, const std::vector<std::string>& schemes) {
    // Nothing creates this file before the script runs, so its mere existence shows that the
    // handler was started.
    const fs::path record = root_ / (name + "-opened");
    const fs::path script = root_ / (name + ".sh");
    // The address is an argument to printf, not its format, so percent signs and backslashes in it
    // are recorded unchanged.
    test::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
    // Exec names the script directly, so it needs the execute bit.
    fs::permissions(script, fs::perms::owner_all);
    std::string types, defaults;
    // For http and https, types becomes "x-scheme-handler/http;x-scheme-handler/https;" and
    // defaults gets one line per scheme, such as "x-scheme-handler/http=test-browser.desktop".
    for (const auto& scheme : schemes) {
      types += "x-scheme-handler/" + scheme + ";";
      defaults += "x-scheme-handler/" + scheme + "=" + name + ".desktop\n";
    }
    // This path and the one of mimeapps.list have to agree with XDG_DATA_HOME and XDG_CONFIG_HOME
    // in env_, or the session's lookup would miss the handler.
    test::write_file(home() / (".local/share/applications/" + name + ".desktop"),
                     "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + script.string() +
                         " %u\nMimeType=" + types + "\n");
    test::write_file(home() / ".config/mimeapps.list", "[Default Applications]\n" + defaults);
    return record;
  }

  // A fatal assertion in here leaves only this helper, not the calling test, so it belongs at the
  // end of a test. A process still running after 3 seconds yields no exit code, which does not
  // equal 0 and fails too.
  void quit_from_tray(AppProcess& app) {
    auto menu = find_tray_menu(app.pid());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(click_tray_entry(*menu, "Quit Tellaro"));
    EXPECT_EQ(app.wait_for_exit(3s), 0);
  }

  fs::path root_;
  test::TempDir test_runtime_;
  fs::path runtime_;
  std::uint16_t port_ = 0;
  std::map<std::string, std::string> env_;
  std::vector<int> companions_;
};

TEST_F(AppE2E, ShowsTheOfficeHidesOnCloseAndQuitsFromTheTray) {
  auto app = start();
  ASSERT_TRUE(app->wait_for_line("window-mapped", 20s)) << app->standard_error();
  // Without a mark the search begins at the first line, so output printed before the call counts
  // as well. The order of these waits therefore does not prove the order of events.
  ASSERT_TRUE(app->wait_for_line("page-loaded " + kPageUri, 30s)) << app->standard_error();
  EXPECT_TRUE(app->wait_for_line("bridge-version " TELLARO_E2E_VERSION, 10s));
  // What the page's own fetch() sees of the embedded documents.
  auto types = app->wait_for_line("asset-types ", 10s);
  ASSERT_TRUE(types);
  // Compared as one whole string, so key order and the bare content types matter. An unknown route
  // gets the HTML page, while a missing file must be a 404 and not that page.
  EXPECT_EQ(*types,
            R"(asset-types {"script":"200 text/javascript","style":"200 text/css","route":"200 text/html",)"
            R"("missing":"404 text/plain"})");
  const int companion = remember_companion(*app);
  ASSERT_NE(companion, 0);
  EXPECT_TRUE(test::wait_until([&] { return port_accepts(port_); }, 15s)) << "the companion never listened";
  // Our own companion answers the proof question, so the page gets the secret.
  EXPECT_TRUE(app->wait_for_line("companion-proven", 30s)) << app->standard_error();
  EXPECT_TRUE(app->wait_for_line("bridge-token-length 64", 10s)) << app->standard_error();

  const std::string config = test::read_file(home() / ".codex/config.toml");
  // rfind with position 0 can match only at the start, so the managed block has to open the file.
  EXPECT_EQ(config.rfind("# BEGIN TELLARO ZEMLA MANAGED\n", 0), 0u) << config;
  EXPECT_TRUE(fs::exists(home() / ".codex/skills/quorvane-manager/SKILL.md"));
  EXPECT_NE(test::read_file(home() / ".config/autostart/Tellaro.desktop").find("Exec=" + kApp.string() + " --background"),
            std::string::npos);

  auto menu = find_tray_menu(app->pid());
  ASSERT_TRUE(menu) << "no tray menu on the session bus";
  EXPECT_EQ(menu->entries.size(), 2u);
  ASSERT_TRUE(menu->entries.count("Open Tellaro"));
  ASSERT_TRUE(menu->entries.count("Quit Tellaro"));
  // The map is sorted by label, which says nothing about the menu, so the ids are compared to tell
  // the order of the entries.
  EXPECT_LT(menu->entries["Open Tellaro"], menu->entries["Quit Tellaro"]) << "Open comes first";
  auto icon = tray_icon_file(*menu);
  ASSERT_TRUE(icon);
  EXPECT_EQ(test::read_file(*icon), test::read_file(fs::path(TELLARO_APP_DIR) / "office/brand/brimwick-logo-transparent.png"))
      << "the tray shows the application's own icon";

  // Closing the window hides it; the program and the companion keep running.
  std::size_t mark = app->lines().size();
  ASSERT_TRUE(request_window_close("Tellaro"));
  ASSERT_TRUE(app->wait_for_line("window-unmapped", 5s, mark));
  // Gives a wrongly ending process time to go, before the zero timeout below asks whether it has
  // ended.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(app->wait_for_exit(0ms));
  EXPECT_TRUE(port_accepts(port_));

  // Start-up has already printed window-mapped, so the search must begin after the lines seen so
  // far. The mark is taken before the click, or a quick answer could fall in front of it.
  mark = app->lines().size();
  // Uses the menu read before the window was hidden, so the entry ids have to stay valid while it
  // is hidden.
  ASSERT_TRUE(click_tray_entry(*menu, "Open Tellaro"));
  EXPECT_TRUE(app->wait_for_line("window-mapped", 5s, mark));

  ASSERT_TRUE(click_tray_entry(*menu, "Quit Tellaro"));
  // Timed from the shell's own start of the quit sequence, so a slow bus does not count.
  ASSERT_TRUE(app->wait_for_line("quit-started", 5s));
  auto quit_began = Clock::now();
  // Waits longer than the 1500 ms allowed below, so an exit after 2 seconds is reported as slow
  // and not as still running.
  auto code = app->wait_for_exit(3s);
  auto quit_time = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quit_began);
  ASSERT_TRUE(code) << "still running after Quit";
  EXPECT_EQ(*code, 0);
  EXPECT_LE(quit_time, 1500ms);
  EXPECT_TRUE(test::wait_until([&] { return process_gone(companion); }, 2s)) << "companion still running";
  // Quit kills without waiting; on a loaded machine the watchdog may also have
  // replaced the companion seen above, so the port is awaited, not sampled.
  EXPECT_TRUE(test::wait_until([&] { return !port_accepts(port_); }, 2s)) << "still listening: " << listeners_on(port_);
}

TEST_F(AppE2E, BackgroundStartStaysHiddenUntilASecondStart) {
  auto app = start({"--background"});
  ASSERT_TRUE(app->wait_for_line("tray-ready", 20s)) << app->standard_error();
  const int companion = remember_companion(*app);
  ASSERT_TRUE(app->wait_for_line("page-loaded " + kPageUri, 30s));
  // Created visible, hidden right after start-up.
  ASSERT_TRUE(app->wait_for_line("window-visible false", 5s));
  std::this_thread::sleep_for(300ms);
  // The window may be mapped briefly at start-up, so only the last state counts. Mapped then
  // unmapped passes, and so does an empty state from a window that was never mapped.
  std::string last_state;
  for (const std::string& line : app->lines()) {
    if (line == "window-mapped" || line == "window-unmapped") last_state = line;
  }
  EXPECT_NE(last_state, "window-mapped") << "the window must end up hidden";
  ASSERT_TRUE(test::wait_until([&] { return port_accepts(port_); }, 15s));
  // A rewrite with identical content would still move this time, so comparing it later shows
  // whether the second start set anything up.
  const auto config_time = fs::last_write_time(home() / ".codex/config.toml");

  // A second start, even with --background, shows the running instance's window.
  std::size_t mark = app->lines().size();
  auto second = start({"--background"});
  auto second_code = second->wait_for_exit(10s);
  ASSERT_TRUE(second_code);
  EXPECT_EQ(*second_code, 0);
  EXPECT_TRUE(app->wait_for_line("window-mapped", 5s, mark));
  // The message is evaluated only on failure, when there is at least one line, so front() is not
  // called on an empty list.
  EXPECT_TRUE(second->lines().empty()) << "the second start ran start-up: " << second->lines().front();
  EXPECT_EQ(fs::last_write_time(home() / ".codex/config.toml"), config_time);
  // The first instance's companion must survive the second start. A pid of 0, from a line that
  // never came, fails here too, as there is no /proc/0.
  EXPECT_FALSE(process_gone(companion));

  auto menu = find_tray_menu(app->pid());
  ASSERT_TRUE(menu);
  ASSERT_TRUE(click_tray_entry(*menu, "Quit Tellaro"));
  EXPECT_EQ(app->wait_for_exit(3s), 0);
}

TEST_F(AppE2E, NewWindowLinksOpenInTheUsersBrowserAndTheOfficeStays) {
  const fs::path opened = install_link_handler("test-browser", {"http", "https"});
  // The query, ampersand and fragment have to reach the handler unchanged and as a single
  // argument.
  const std::string link = "https://dash.example.org/tunnels?a=1&b=two#part";

  auto app = start({}, {{"TELLARO_TRACE_CLICK_LINK", link}});
  ASSERT_TRUE(app->wait_for_line("page-loaded " + kPageUri, 30s)) << app->standard_error();
  // The prefix fits either outcome, so a refusal fails at once on the comparison below and not by
  // running into the timeout.
  auto outcome = app->wait_for_line("external-link-", 15s);
  ASSERT_TRUE(outcome) << app->standard_error();
  EXPECT_EQ(*outcome, "external-link-opened");
  // The shell creates the file before printf fills it, so existence and content are awaited
  // separately.
  EXPECT_TRUE(test::wait_until([&] { return fs::exists(opened); }, 10s)) << "the browser was never started";
  EXPECT_TRUE(test::wait_until([&] { return test::read_file(opened) == link + "\n"; }, 5s)) << test::read_file(opened);
  // The window still shows the office: no second page load.
  std::this_thread::sleep_for(300ms);
  int loads = 0;
  for (const std::string& line : app->lines()) loads += line.rfind("page-loaded ", 0) == 0;
  EXPECT_EQ(loads, 1);
  quit_from_tray(*app);
}

TEST_F(AppE2E, LinksOfOtherSchemesAreNeverHandedOn) {
  // A program the session would start for such a link, were it handed on.
  const fs::path opened = install_link_handler("test-mail", {"mailto"});

  auto app = start({}, {{"TELLARO_TRACE_CLICK_LINK", "mailto:someone@example.org"}});
  ASSERT_TRUE(app->wait_for_line("page-loaded " + kPageUri, 30s)) << app->standard_error();
  auto outcome = app->wait_for_line("external-link-", 15s);
  ASSERT_TRUE(outcome) << app->standard_error();
  EXPECT_EQ(*outcome, "external-link-refused");
  // There is no event to wait for when nothing happens, so a wrongly started handler gets half a
  // second to leave its record.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(fs::exists(opened));
  quit_from_tray(*app);
}

// Another account's server on the port looks like a companion (it answers
// HTTP) but cannot answer the proof question: the window's page is refused the
// secret, and nothing the shell sends it carries the secret.
TEST_F(AppE2E, AnotherServerOnThePortGetsNoSecretAndQuitSendsItNothing) {
  // Declared before the listener that writes to it, so it is destroyed after it.
  std::string received;
  test::LocalListener other(
      test::LocalListener::record_and_reply(&received, "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\n{}"), port_);
  auto app = start();
  ASSERT_TRUE(app->wait_for_line("companion-already-running", 20s)) << app->standard_error();
  ASSERT_TRUE(app->wait_for_line("tray-ready", 10s));
  EXPECT_TRUE(app->wait_for_line("companion-untrusted stranger", 10s)) << app->standard_error();
  // No space after the prefix: it has to match both "bridge-token-length 64" and the error form
  // expected here.
  auto token_answer = app->wait_for_line("bridge-token-length", 30s);
  ASSERT_TRUE(token_answer) << app->standard_error();
  EXPECT_EQ(token_answer->rfind("bridge-token-length-error ", 0), 0u) << *token_answer;
  EXPECT_NE(token_answer->find("could not prove that it is your Tellaro companion"), std::string::npos) << *token_answer;
  EXPECT_NE(app->standard_error().find("the app's secret was given to nobody"), std::string::npos)
      << app->standard_error();
  EXPECT_TRUE(app->wait_for_line("warning-shown", 10s)) << "the window says so too";
  // Only the app's secret is set up (a companion of ours on the port reads it too); nothing of a companion.
  const fs::path app_data = home() / ".local/share/com.brimwick.quorvane";
  EXPECT_TRUE(fs::exists(app_data / "data/local-api-token"));
  EXPECT_FALSE(fs::exists(app_data / "workspace"));
  EXPECT_FALSE(fs::exists(app_data / "logs"));

  auto menu = find_tray_menu(app->pid());
  ASSERT_TRUE(menu);
  ASSERT_TRUE(click_tray_entry(*menu, "Quit Tellaro"));
  EXPECT_EQ(app->wait_for_exit(3s), 0);
  EXPECT_EQ(received.find("tunnel/stop"), std::string::npos) << received;
  const std::string token = test::read_file(app_data / "data/local-api-token");
  // Settled before the searches, because find with an empty token returns 0 and would look like a
  // leak.
  ASSERT_EQ(token.size(), 64u);
  // Shows that the other server did receive requests, so the missing token is not merely the
  // result of silence.
  EXPECT_NE(received.find("/local-api/companion-proof?nonce="), std::string::npos) << received;
  EXPECT_EQ(received.find(token), std::string::npos) << "the secret reached the other server";
}

TEST_F(AppE2E, WithoutADisplayAnotherServerOnThePortIsNotGivenTheAddress) {
  std::string received;
  test::LocalListener other(
      test::LocalListener::record_and_reply(&received, "HTTP/1.1 401 Unauthorized\r\ncontent-length: 0\r\n\r\n"), port_);
  // Empty values remove both variables, so neither an X11 nor a Wayland display can be found.
  auto app = start({}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  auto announced = app->wait_for_line("Tellaro is running without a display", 20s);
  ASSERT_TRUE(announced) << app->standard_error();
  const std::string token = test::read_file(home() / ".local/share/com.brimwick.quorvane/data/local-api-token");
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(announced->find(token), std::string::npos) << *announced;
  // Catches an address with any token in it, not just the one stored on disk.
  EXPECT_EQ(announced->find("?token="), std::string::npos) << *announced;
  EXPECT_NE(announced->find("the office cannot be opened"), std::string::npos) << *announced;
  ::kill(app->pid(), SIGTERM);
  // SIGTERM has to lead to an orderly end with code 0, not to death by the signal.
  EXPECT_EQ(app->wait_for_exit(3s), 0);
  EXPECT_EQ(received.find(token), std::string::npos);
}

TEST_F(AppE2E, WithoutADisplayTheCompanionServesABrowserUntilInterrupted) {
  auto app = start({}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  auto announced = app->wait_for_line("Tellaro is running without a display.", 20s);
  ASSERT_TRUE(announced) << app->standard_error();
  // The address carries the app's secret, as the office in a browser needs it.
  const std::string token = test::read_file(home() / ".local/share/com.brimwick.quorvane/data/local-api-token");
  ASSERT_EQ(token.size(), 64u);
  // The trailing space marks the end of the token, so extra characters after it would fail.
  EXPECT_NE(announced->find("http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token + " "), std::string::npos)
      << *announced;
  const int companion = remember_companion(*app);
  ASSERT_NE(companion, 0);
  ASSERT_TRUE(test::wait_until([&] { return port_accepts(port_); }, 15s));
  EXPECT_TRUE(fs::exists(home() / ".codex/config.toml"));
  // What the app keeps is its user's alone.
  const fs::path app_data = home() / ".local/share/com.brimwick.quorvane";
  // The empty name stands for the application's folder itself.
  for (const char* folder : {"", "data", "logs", "workspace"}) {
    // The whole mode is compared, so one extra bit for group or others fails, and so does a
    // missing folder.
    EXPECT_EQ(fs::status(app_data / folder).permissions(), fs::perms::owner_all) << folder;
  }
  EXPECT_EQ(fs::status(app_data / "logs/companion.log").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  ::kill(app->pid(), SIGTERM);
  EXPECT_EQ(app->wait_for_exit(3s), 0);
  EXPECT_TRUE(test::wait_until([&] { return process_gone(companion); }, 2s));
}

TEST_F(AppE2E, FailedStartUpStepIsFatalWithItsMessage) {
  // A file where the Codex home must be created.
  test::write_file(home() / ".codex", "not a folder");
  auto app = start();
  auto code = app->wait_for_exit(30s);
  ASSERT_TRUE(code);
  // The process ends by itself with this code; no tray click or signal is involved.
  EXPECT_EQ(*code, 1);
  EXPECT_NE(app->standard_error().find("Failed to setup app: "), std::string::npos) << app->standard_error();
  EXPECT_EQ(app->wait_for_line("companion-pid", 0ms), std::nullopt) << "nothing starts after a failed step";
}

}  // namespace
}  // namespace tellaro::e2e
