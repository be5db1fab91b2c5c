#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "companion_slot.hpp"
#include "known_folders.hpp"
#include "liveness_probe.hpp"
#include "process.hpp"
#include "result.hpp"
#include "tcp.hpp"

namespace tellaro {

// Every process a companion starts inherits this variable, unique to that companion.
inline constexpr std::string_view kCompanionMarkVariable = "TELLARO_COMPANION_MARK";

class CompanionSupervisor {
 public:
  CompanionSupervisor(const KnownFolders& folders, ProcessLauncher& launcher,
                      TcpConnector& connector, Endpoint endpoint)
      : folders_(folders), launcher_(launcher), connector_(connector),
        endpoint_(std::move(endpoint)) {}

  Liveness probe(const std::function<bool()>& cancelled = {}) const;
  // Null child when something already accepts connections on the endpoint:
  // then nothing is created or started.
  Result<std::unique_ptr<ChildProcess>> start_companion();
  Result<std::unique_ptr<ChildProcess>> respawn_companion();

  // Variables every companion started from now on gets after the fixed ones
  // (the app's secret, start-up notices). Set before the watchdog runs.
  void set_handover_environment(std::vector<std::pair<std::string, std::string>> variables) {
    handover_environment_ = std::move(variables);
  }

  const Endpoint& endpoint() const { return endpoint_; }

 private:
  const KnownFolders& folders_;
  ProcessLauncher& launcher_;
  TcpConnector& connector_;
  Endpoint endpoint_;
  std::vector<std::pair<std::string, std::string>> handover_environment_;
};

// Start-up's store into the slot; whatever was there is released untouched.
Status start_companion_into_slot(CompanionSupervisor& supervisor, CompanionSlot& slot);

}  // namespace tellaro
