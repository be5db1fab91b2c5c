/*
 * Starts a child process with posix_spawn and returns an object that can signal, kill and reap it.
 * spawn prepares the log, the optional lifeline pipe, the signal state, the arguments and the
 * environment, and hands the child's pid, the pipe's write end and the end mark to that object.
 * From then on a single flag records whether the child was reaped, and the stop and wait calls
 * check it before they touch the pid. Killing by mark works apart from the pid: it scans /proc for
 * processes whose environment holds the mark.
 */
#include "posix_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "unique_fd.hpp"

extern char** environ;

namespace tellaro::platform {

namespace {

// Whether the process's environment holds `entry` ("NAME=value") exactly.
bool carries(const std::string& pid, const std::string& entry) {
  // The kernel presents the environment as entries that each end in a NUL byte, so it is read
  // whole before searching.
  UniqueFd fd(::open(("/proc/" + pid + "/environ").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;  // gone, or not ours to read
  std::string environment;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) environment.append(buffer, static_cast<std::size_t>(n));
  // The NULs force a whole-entry match: for "A=1", the closing one rules out "A=12" and the
  // leading one rules out "BA=1". The first entry has no NUL before it, hence the separate compare
  // at position 0.
  const std::string needle = entry + '\0';
  return environment.compare(0, needle.size(), needle) == 0 || environment.find('\0' + needle) != std::string::npos;
}

// SIGKILL to every process that carries `mark` in its environment.
void kill_marked(const std::string& mark) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return;
  const std::string self = std::to_string(::getpid());
  while (dirent* entry = ::readdir(proc.get())) {
    const std::string name = entry->d_name;
    // Only all-digit names in /proc are processes. Our own pid is skipped because we may carry the
    // mark too.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
    if (carries(name, mark)) ::kill(static_cast<pid_t>(std::stol(name)), SIGKILL);
  }
}

class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, UniqueFd lifeline, std::string mark)
      : pid_(pid), lifeline_(std::move(lifeline)), mark_(std::move(mark)) {}
  int pid() const override { return pid_; }
  void request_stop() override {
    if (!reaped_) ::kill(pid_, SIGTERM);
  }
  void terminate() override {
    if (!reaped_) ::kill(pid_, SIGKILL);
    // Runs even when the child is already reaped, since processes it started can outlive it.
    if (!mark_.empty()) kill_marked(mark_);
  }
  void wait() override {
    if (reaped_) return;
    int status;
    // Only an interrupted wait is repeated; any other failure, such as no such child, also counts
    // as reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  // Polls every 5 ms and returns true once the child is gone. The state is checked before the
  // deadline, so a zero timeout still reaps a child that has already ended.
  bool wait_for(std::chrono::milliseconds timeout) override {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
      int status;
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      // ECHILD means there is nothing left to wait for, so polling on until the deadline would be
      // pointless.
      if (done == pid_ || (done < 0 && errno == ECHILD)) {
        reaped_ = true;
      } else if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return true;
  }

 private:
  pid_t pid_;
  UniqueFd lifeline_;  // the write end of the child's standard input
  std::string mark_;  // carried by everything the child started; empty: none
  bool reaped_ = false;  // its pid may belong to another process by now
};

// Our own environment with the request's variables put in place of those of the same name. With
// PATH=/bin inherited and PATH=/opt requested, the child gets PATH=/opt alone, not two entries of
// which a lookup might take the older.
std::vector<std::string> child_environment(const SpawnRequest& request) {
  std::vector<std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string variable(*entry);
    std::string name = variable.substr(0, variable.find('='));
    bool replaced = false;
    for (const auto& [extra_name, value] : request.extra_environment) {
      if (extra_name == name) replaced = true;
    }
    if (!replaced) variables.push_back(std::move(variable));
  }
  for (const auto& [name, value] : request.extra_environment) variables.push_back(name + "=" + value);
  return variables;
}

Error errno_error(const std::string& what, int code) {
  return Error{what + ": " + std::strerror(code)};
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> PosixProcessLauncher::spawn(const SpawnRequest& request) {
  // Private: the companion's output names the user's folders, tasks and tools.
  UniqueFd log(::open(request.log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!log) return errno_error("Could not open " + request.log_file.string(), errno);
  // The mode passed to open counts only when the file is created. An existing log with mode 0644
  // has 044 left after the mask, so it is narrowed to 0600 here.
  if (struct stat info {}; ::fstat(log.get(), &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(log.get(), 0600);
  UniqueFd log_for_errors(::fcntl(log.get(), F_DUPFD_CLOEXEC, 0));
  if (!log_for_errors) return errno_error("Could not duplicate the log handle", errno);

  // Both ends close on exec, so no other child (a web engine helper) holds the
  // lifeline open; the child gets its own copy of the reading end.
  UniqueFd lifeline_read;
  // Stays empty without a lifeline. Otherwise the returned object owns it, and closing it gives
  // the child end of file on its standard input.
  UniqueFd lifeline_write;
  if (request.lifeline) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno_error("Could not create a pipe", errno);
    lifeline_read.reset(ends[0]);
    lifeline_write.reset(ends[1]);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.lifeline) {
    // The copy made by dup2 does not close on exec, so standard input survives while both original
    // pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, lifeline_read.get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, log.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, log_for_errors.get(), STDERR_FILENO);
  // Takes effect in the child only; our own working directory stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, request.working_directory.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A blocked or ignored signal stays so across exec. The empty mask and the default actions keep
  // the child from inheriting ours, which could make it deaf to the SIGTERM of request_stop.
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
    sigaddset(&default_signals, signal_number);
  }
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  // Each attribute set above is ignored unless its flag is given here.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETPGROUP);

  // argv holds bare pointers into these strings, so the vector must not change once they are taken
  // and must live until posix_spawn returns. The same goes for environment and envp.
  std::vector<std::string> argument_strings{request.program.string()};
  argument_strings.insert(argument_strings.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argument_strings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment = child_environment(request);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, so result is what goes into the
  // message.
  int result = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(),
                             envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) return errno_error("Could not start " + request.program.string(), result);
  return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(pid, std::move(lifeline_write), request.end_with_mark));
}

}  // namespace tellaro::platform
