#pragma once
#include "process.hpp"

namespace tellaro::platform {

// Children get their own process group, so a Ctrl+C meant for the shell does
// not also reach the companion before the shell has asked it to stop.
class PosixProcessLauncher final : public ProcessLauncher {
 public:
  Result<std::unique_ptr<ChildProcess>> spawn(const SpawnRequest& request) override;
};

}  // namespace tellaro::platform
