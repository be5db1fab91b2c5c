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
  // Set when the skills could not be copied (a read-only ~/.codex): the app
  // still starts, and the office is told.
  std::optional<std::string> skills_not_installed;
};

// Copies the two skills into the Codex home and registers the office's MCP
// server in config.toml inside the managed block.
Result<CodexIntegrationReport> install_codex_integration(const KnownFolders& folders);

}  // namespace tellaro
