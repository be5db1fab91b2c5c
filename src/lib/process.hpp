#pragma once
// Starting and stopping child processes, independent of the operating system.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "result.hpp"

namespace tellaro {

struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path working_directory;
  // Added to the inherited environment in this order, replacing same-named variables.
  std::vector<std::pair<std::string, std::string>> extra_environment;
  // Standard output and standard error are appended here.
  std::filesystem::path log_file;
  // Standard input is the null device, or with a lifeline a pipe whose only
  // writer is the child's handle: the child sees it close when the handle is
  // dropped or this process ends in any way, a crash or SIGKILL included.
  bool lifeline = false;
  // An entry of extra_environment ("NAME=value") that everything the child
  // starts inherits: terminate() also ends every process that carries it, so
  // what the child started in sessions of their own goes with it.
  std::string end_with_mark;
};

class ChildProcess {
 public:
  // Dropping the handle sends the process no signal; it closes the lifeline, if any.
  virtual ~ChildProcess() = default;
  virtual int pid() const = 0;
  // Asks the process to end, letting it clean up first.
  virtual void request_stop() = 0;
  // Forceful end, of the process and of what carries its mark (see
  // SpawnRequest); failures are ignored by every caller, so none are reported.
  virtual void terminate() = 0;
  virtual void wait() = 0;
  // Waits at most `timeout` for the process to end; true once it has.
  virtual bool wait_for(std::chrono::milliseconds timeout) = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  virtual Result<std::unique_ptr<ChildProcess>> spawn(const SpawnRequest& request) = 0;
};

}  // namespace tellaro
