#pragma once
#include <memory>

#include "companion_slot.hpp"
#include "known_folders.hpp"
#include "process.hpp"
#include "result.hpp"
#include "tcp.hpp"

namespace tellaro {

class CompanionSupervisor {
 public:
  CompanionSupervisor(const KnownFolders& folders, ProcessLauncher& launcher,
                      TcpConnector& connector, Endpoint endpoint)
      : folders_(folders), launcher_(launcher), connector_(connector),
        endpoint_(std::move(endpoint)) {}

  bool probe() const;
  // Null child when something already accepts connections on the endpoint:
  // then nothing is created or started.
  Result<std::unique_ptr<ChildProcess>> start_companion();
  Result<std::unique_ptr<ChildProcess>> respawn_companion();

  const Endpoint& endpoint() const { return endpoint_; }

 private:
  const KnownFolders& folders_;
  ProcessLauncher& launcher_;
  TcpConnector& connector_;
  Endpoint endpoint_;
};

// Start-up's store into the slot; whatever was there is released untouched.
Status start_companion_into_slot(CompanionSupervisor& supervisor, CompanionSlot& slot);

}  // namespace tellaro
