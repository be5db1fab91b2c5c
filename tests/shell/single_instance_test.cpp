#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

#include "handover_message.hpp"
#include "single_instance.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the default main context until the condition holds or time runs out.
bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

TEST(SingleInstance, SecondStartHandsItsCommandLineToTheFirst) {
  test::TempDir runtime;
  auto first = platform::SingleInstance::claim(runtime.path(), "test.app", {"/first", {}});
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_NE(first.value(), nullptr);
  std::optional<HandoverMessage> received;
  first.value()->listen([&](const HandoverMessage& message) { received = message; });

  // The second start blocks until the first has taken the message, so it runs aside.
  auto second = std::async(std::launch::async, [&] {
    auto claimed = platform::SingleInstance::claim(runtime.path(), "test.app",
                                                   {"/somewhere/else", {"--background", "two words"}});
    return claimed.ok() && claimed.value() == nullptr;  // handed over, must not run
  });
  ASSERT_TRUE(pump_until([&] { return received.has_value(); }, 5s));
  EXPECT_TRUE(second.get());
  EXPECT_EQ(received->working_directory, "/somewhere/else");
  EXPECT_EQ(received->arguments, (std::vector<std::string>{"--background", "two words"}));
}

TEST(SingleInstance, GuardIsFreeAgainOnceTheFirstIsGoneDespiteItsSocketFile) {
  test::TempDir runtime;
  {
    auto first = platform::SingleInstance::claim(runtime.path(), "test.app", {"/", {}});
    ASSERT_TRUE(first.ok());
    ASSERT_NE(first.value(), nullptr);
  }
  EXPECT_TRUE(fs::exists(runtime.path() / "test.app.sock")) << "left behind as after a crash";
  auto next = platform::SingleInstance::claim(runtime.path(), "test.app", {"/", {}});
  ASSERT_TRUE(next.ok()) << next.error().message;
  EXPECT_NE(next.value(), nullptr);
}

// A first instance that holds the guard but never takes the message (stuck):
// the second start gives up after a while and names it, instead of waiting forever.
TEST(SingleInstance, SecondStartGivesUpOnAStuckFirstAndNamesIt) {
  test::TempDir runtime;
  auto first = platform::SingleInstance::claim(runtime.path(), "test.app", {"/first", {}});
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_NE(first.value(), nullptr);
  // Its main loop never runs, so the message is never read.

  auto second = std::async(std::launch::async, [&] {
    return platform::SingleInstance::claim(runtime.path(), "test.app", {"/", {}});
  });
  ASSERT_EQ(second.wait_for(30s), std::future_status::ready) << "the second start waited on";
  auto claimed = second.get();
  ASSERT_FALSE(claimed.ok());
  EXPECT_EQ(claimed.error().message,
            "Tellaro is already running (process " + std::to_string(::getpid()) +
                ") but did not respond within 5 seconds. If it is stuck, end it (kill " + std::to_string(::getpid()) +
                ") and start Tellaro again.");
}

TEST(HandoverMessage, RoundTripsAndRejectsTruncatedBytes) {
  const HandoverMessage cases[] = {{"/", {}}, {"/a b", {"--background"}}, {"", {"", "x", "ünï"}}};
  for (const HandoverMessage& message : cases) {
    auto decoded = decode_handover(encode_handover(message));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->working_directory, message.working_directory);
    EXPECT_EQ(decoded->arguments, message.arguments);
  }
  EXPECT_FALSE(decode_handover(""));
  EXPECT_FALSE(decode_handover(std::string("/cwd\0--backgr", 13)));
}

}  // namespace
}  // namespace tellaro
