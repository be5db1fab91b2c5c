#pragma once
#include <optional>
#include <string>

#include "known_folders.hpp"
#include "result.hpp"

namespace tellaro {

struct CodexIntegrationReport {
  // Set when config.toml was left alone because it could not be read as UTF-8
  // text; the user's file is never replaced by something it did not contain.
  std::optional<std::string> config_left_unchanged;
};

// Copies the two skills into the Codex home and registers the office's MCP
// server in config.toml inside the managed block.
Result<CodexIntegrationReport> install_codex_integration(const KnownFolders& folders);

}  // namespace tellaro
