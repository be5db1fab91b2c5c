#include "companion_supervisor.hpp"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "liveness_probe.hpp"
#include "private_folder.hpp"
#include "resource_lookup.hpp"

namespace tellaro {
namespace fs = std::filesystem;

namespace {

// Unique to one companion among every app on the machine, tests running side by side included.
std::string random_mark() {
  std::random_device source;
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", source(), source());
  return text;
}

}  // namespace

Liveness CompanionSupervisor::probe(const std::function<bool()>& cancelled) const {
  return probe_companion(connector_, endpoint_, cancelled);
}

Result<std::unique_ptr<ChildProcess>> CompanionSupervisor::start_companion() {
  if (probe() != Liveness::kRefused) return std::unique_ptr<ChildProcess>{};
  return respawn_companion();
}

Result<std::unique_ptr<ChildProcess>> CompanionSupervisor::respawn_companion() {
  auto data_dir = application_data_dir(folders_);
  if (!data_dir) return data_dir.error();
  const fs::path& app_dir = data_dir.value();

  for (const fs::path& folder : {app_dir, app_dir / "workspace", app_dir / "logs"}) {
    if (auto created = create_private_folder(folder); !created) return created.error();
  }

  auto node = resource_lookup(folders_, resources::kNode);
  if (!node) return node.error();
  auto script = resource_lookup(folders_, resources::kCompanionScript);
  if (!script) return script.error();
  auto codex = resource_lookup(folders_, resources::kCodex);
  if (!codex) return codex.error();
  auto cloudflared = resource_lookup(folders_, resources::kCloudflared);
  if (!cloudflared) return cloudflared.error();

  SpawnRequest request;
  request.program = node.value();
  request.arguments = {script.value().string()};
  request.working_directory = app_dir;
  request.extra_environment = {
      {"QUORVANE_DATA_DIR", (app_dir / "data").string()},
      {"QUORVANE_WORKSPACE", (app_dir / "workspace").string()},
      {"QUORVANE_CODEX_ENTRYPOINT", codex.value().string()},
      {"QUORVANE_CLOUDFLARED_ENTRYPOINT", cloudflared.value().string()},
      // The companion ends, and ends its Codex runs, when its standard input
      // closes: the shell holds the other end, so that happens however the shell ends.
      {"QUORVANE_EXIT_WITH_STDIN", "1"},
  };
  request.extra_environment.insert(request.extra_environment.end(), handover_environment_.begin(),
                                   handover_environment_.end());
  // Everything the companion starts inherits this, so a companion that has
  // to be killed takes its runs along, even commands in sessions of their own.
  const std::string mark_value = random_mark();
  request.extra_environment.emplace_back(std::string(kCompanionMarkVariable), mark_value);
  request.end_with_mark = std::string(kCompanionMarkVariable) + "=" + mark_value;
  request.log_file = app_dir / "logs" / "companion.log";
  request.lifeline = true;
  return launcher_.spawn(request);
}

Status start_companion_into_slot(CompanionSupervisor& supervisor, CompanionSlot& slot) {
  auto started = supervisor.start_companion();
  if (!started) return started.error();
  auto access = slot.lock();
  access.child() = std::move(started.value());
  return success();
}

}  // namespace tellaro
