#pragma once
// Starting and stopping child processes, independent of the operating system.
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
  // Standard output and standard error are appended here; standard input is the null device.
  std::filesystem::path log_file;
};

class ChildProcess {
 public:
  // Dropping the handle never touches the process itself.
  virtual ~ChildProcess() = default;
  virtual int pid() const = 0;
  // Forceful end; failures are ignored by every caller, so none are reported.
  virtual void terminate() = 0;
  virtual void wait() = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  virtual Result<std::unique_ptr<ChildProcess>> spawn(const SpawnRequest& request) = 0;
};

}  // namespace tellaro
