/*
 * Declares the lookup of shipped files and the relative paths to ask it for.
 */
#pragma once
#include <filesystem>

#include "known_folders.hpp"
#include "result.hpp"

namespace tellaro {

// Shipped files: beside the executable when present there, otherwise under its
// "resources" folder (not checked).
std::filesystem::path resource_lookup_in(const std::filesystem::path& resource_dir,
                                         const std::filesystem::path& relative);

// Fails when the resource folder is unknown. Success does not prove that the file exists, because
// the fallback path is returned unchecked.
Result<std::filesystem::path> resource_lookup(const KnownFolders& folders,
                                              const std::filesystem::path& relative);

namespace resources {
// These must stay relative: joining a folder with an absolute path would discard the folder.
inline constexpr const char* kNode = "node";
inline constexpr const char* kCompanionScript = "companion/server.mjs";
inline constexpr const char* kMcpScript = "companion/quorvane-mcp.mjs";
inline constexpr const char* kCodex = "codex/bin/codex";
inline constexpr const char* kCloudflared = "cloudflared/cloudflared";
inline constexpr const char* kManagerSkill = "integration/quorvane-manager";
inline constexpr const char* kTaskRouterSkill = "integration/quorvane-task-router";
}  // namespace resources

}  // namespace tellaro
