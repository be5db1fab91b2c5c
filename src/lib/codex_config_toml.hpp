#pragma once
// Puts the office's MCP server entry into the text of Codex's config.toml so
// that the result is valid TOML with exactly one such entry: whatever form an
// older entry took (the managed block, a bare table, dotted keys or an inline
// table) is taken out first, and nothing that does not parse is ever produced.
#include <string>
#include <string_view>

#include "result.hpp"

namespace tellaro {

// The text with `block` (the managed block, ending in LF) as the office's
// only entry. An error says in a sentence part why the file cannot be made
// valid ("it is not valid TOML: …"); the caller then leaves the file alone.
Result<std::string> config_with_office_entry(std::string_view current, std::string_view block);

}  // namespace tellaro
