/*
 * Starts a program with its output on two pipes and lets a test wait for its lines and its exit.
 * Two detached threads drain the pipes into a shared Output, guarded by its mutex, and the
 * standard output reader wakes waiters after each full line. The exit code is collected by polling
 * and then remembered, and the destructor kills a child that has not been reaped.
 */
#include "app_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tellaro::e2e {

AppProcess::AppProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string variable(*entry);
    // Overridden names are left out here and added below, so no variable appears twice; an empty
    // override is simply never added back.
    if (!overrides.count(variable.substr(0, variable.find('=')))) environment.push_back(variable);
  }
  for (const auto& [name, value] : overrides) {
    if (!value.empty()) environment.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  // These pointers refer to the strings' own storage, so environment must not change until the
  // spawn is done. The same holds for argument_strings and argv.
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  std::vector<std::string> argument_strings{executable.string()};
  argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argument_strings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 below do
  // not carry the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  int result = ::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (result != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(result));

  // Captures the shared Output and the descriptor, never this, so the thread may go on after the
  // object is destroyed.
  std::thread([output = output_, fd = out[0]] {
    std::string pending;
    char buffer[4096];
    ssize_t n;
    // Ends once every write end is closed. The constructor closes its own copies above; otherwise
    // this read would never see the end.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t lf;
      // One read may hold several lines or part of one: "ab\ncd" publishes "ab" and keeps "cd"
      // until its newline arrives.
      while ((lf = pending.find('\n')) != std::string::npos) {
        std::lock_guard lock(output->mutex);
        output->lines.push_back(pending.substr(0, lf));
        pending.erase(0, lf + 1);
        output->changed.notify_all();
      }
    }
    ::close(fd);
  }).detach();
  std::thread([output = output_, fd = err[0]] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
      std::lock_guard lock(output->mutex);
      output->standard_error.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }).detach();
}

AppProcess::~AppProcess() {
  // After the child has been reaped its pid may belong to another process, so no signal is sent
  // then.
  if (!exit_code_) {
    ::kill(pid_, SIGKILL);
    wait_for_exit(std::chrono::seconds(5));
  }
}

std::optional<std::string> AppProcess::wait_for_line(const std::string& prefix, std::chrono::milliseconds timeout,
                                                     std::size_t from) {
  std::unique_lock lock(output_->mutex);
  std::optional<std::string> found;
  // The condition is tested before any waiting, so a zero timeout still checks the lines already
  // collected.
  output_->changed.wait_for(lock, timeout, [&] {
    for (std::size_t i = from; i < output_->lines.size(); ++i) {
      if (output_->lines[i].rfind(prefix, 0) == 0) {
        found = output_->lines[i];
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<std::string> AppProcess::lines() {
  std::lock_guard lock(output_->mutex);
  return output_->lines;
}

std::string AppProcess::standard_error() {
  std::lock_guard lock(output_->mutex);
  return output_->standard_error;
}

std::optional<int> AppProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  // waitpid can report a child's end only once, so later calls rely on the stored code.
  if (exit_code_) return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Follows the shell convention for signals: a child ended by SIGKILL, signal 9, gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tellaro::e2e
