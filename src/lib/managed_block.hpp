#pragma once
// The block of lines in Codex's config.toml that the shell owns and rewrites
// on every start.
#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tellaro {

inline constexpr std::string_view kBlockBegin = "# BEGIN TELLARO ZEMLA MANAGED";
inline constexpr std::string_view kBlockEnd = "# END TELLARO ZEMLA MANAGED";
inline constexpr std::string_view kMcpTableHeader = "[mcp_servers.quorvane_manager]";

// Removes managed blocks of every marker generation, and a bare
// [mcp_servers.quorvane_manager] table, then trailing white space.
std::string strip_managed_block(std::string_view text);

// A TOML string holding the text: a literal string when the text allows one,
// otherwise a basic string with escapes. An error when the text is not UTF-8
// (TOML cannot hold it at all).
Result<std::string> toml_string(std::string_view text);

// The nine lines, each ending in LF.
Result<std::string> managed_block(const std::filesystem::path& node,
                                  const std::filesystem::path& script);

}  // namespace tellaro
