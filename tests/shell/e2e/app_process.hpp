#pragma once
// Runs the built application as a child process and follows its output lines.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tellaro::e2e {

class AppProcess {
 public:
  // Environment: the test's own, with `overrides` applied (an empty value removes the variable).
  AppProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& overrides);
  ~AppProcess();

  pid_t pid() const { return pid_; }

  // The first line at or after `from` that starts with `prefix`; waits for it.
  std::optional<std::string> wait_for_line(const std::string& prefix, std::chrono::milliseconds timeout,
                                           std::size_t from = 0);
  std::vector<std::string> lines();
  std::string standard_error();

  // The exit code once the process ended within the timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  // Shared with the reader threads, which may outlive this object while the
  // web engine's helpers still hold the pipes.
  struct Output {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::string standard_error;
  };
  std::shared_ptr<Output> output_ = std::make_shared<Output>();
};

}  // namespace tellaro::e2e
