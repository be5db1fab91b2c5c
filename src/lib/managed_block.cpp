/*
 * Builds the lines that register the MCP server in config.toml and strips such lines from existing
 * text. managed_block turns both paths into TOML strings through toml_string and returns the first
 * error instead of a partial block. strip_managed_block walks the text line by line with one
 * skipping flag, which marker lines and table headers switch. The functions work on text alone:
 * they touch no file and keep no state between calls.
 */
#include "managed_block.hpp"

#include <array>
#include <cstdio>
#include <vector>

#include "text_util.hpp"

namespace tellaro {

namespace {

// The first entry repeats kBlockBegin, so strip_managed_block recognises what managed_block
// writes. If kBlockBegin changes, its new text has to be added here too.
constexpr std::array<std::string_view, 3> kBeginMarkers = {
    "# BEGIN TELLARO ZEMLA MANAGED", "# BEGIN TELLARO ZEMLO MANAGED", "# BEGIN QUORVANE MANAGED"};
constexpr std::array<std::string_view, 3> kEndMarkers = {
    "# END TELLARO ZEMLA MANAGED", "# END TELLARO ZEMLO MANAGED", "# END QUORVANE MANAGED"};

bool is_one_of(std::string_view line, const std::array<std::string_view, 3>& markers) {
  for (auto marker : markers) {
    if (line == marker) return true;
  }
  return false;
}

// The views point into the caller's text, which must outlive them. A final line break adds no
// empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// Literal strings cannot hold a single quote, a line break or other control
// characters except tab.
bool fits_literal_string(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\'' || (byte < 0x20 && c != '\t') || byte == 0x7F) return false;
  }
  return true;
}

std::string basic_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string strip_managed_block(std::string_view text) {
  std::string kept;
  bool first = true;
  bool skipping = false;
  for (std::string_view line : split_lines(text)) {
    std::string_view t = trim(line);
    if (is_one_of(t, kBeginMarkers)) {
      skipping = true;
      continue;
    }
    if (is_one_of(t, kEndMarkers)) {
      skipping = false;
      continue;
    }
    // This test must come before the '[' test below, which would take the header for a foreign
    // table and keep it.
    if (t == kMcpTableHeader) {
      skipping = true;
      continue;
    }
    // Any other line starting with '[' ends the skipping and is kept, so a begin marker without
    // its end marker does not swallow the tables that follow.
    if (skipping && (t.empty() || t.front() != '[')) continue;
    skipping = false;
    // The flag is needed because a kept blank first line leaves the string empty, yet still needs
    // a separator after it.
    if (!first) kept += '\n';
    kept += line;
    first = false;
  }
  kept.resize(trim_end(kept).size());
  return kept;
}

Result<std::string> toml_string(std::string_view text) {
  if (!is_valid_utf8(text)) {
    return Error{"The path " + std::string(text) + " is not valid UTF-8 and cannot be written to config.toml"};
  }
  if (fits_literal_string(text)) return "'" + std::string(text) + "'";
  return basic_string(text);
}

Result<std::string> managed_block(const std::filesystem::path& node,
                                  const std::filesystem::path& script) {
  auto node_text = toml_string(node.string());
  if (!node_text) return node_text.error();
  auto script_text = toml_string(script.string());
  if (!script_text) return script_text.error();

  std::string block;
  block += kBlockBegin;
  block += "\n# Installed and updated by zemla. Keep the server ID stable for client compatibility.\n";
  block += kMcpTableHeader;
  block += "\ncommand = " + node_text.value() + "\n";
  block += "args = [" + script_text.value() + "]\n";
  block += "startup_timeout_sec = 30\n";
  block += "tool_timeout_sec = 120\n";
  // The office's tools only post office events and read the scene; without
  // this, a terminal `codex exec` (approval policy "never") refuses every call
  // and an interactive session stops the user for each report.
  block += "default_tools_approval_mode = \"approve\"\n";
  block += kBlockEnd;
  block += "\n";
  return block;
}

}  // namespace tellaro
