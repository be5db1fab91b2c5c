#include "codex_config_toml.hpp"

#include <sstream>
#include <vector>

#include "managed_block.hpp"
#include "text_util.hpp"

// Header-only use keeps the shell free of a run-time library.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 1
#include <toml++/toml.h>

namespace tellaro {

namespace {

constexpr std::string_view kServers = "mcp_servers";
constexpr std::string_view kOffice = "quorvane_manager";

using Path = std::vector<std::string>;

std::string unquote(std::string_view segment) {
  segment = trim(segment);
  if (segment.size() >= 2 && (segment.front() == '"' || segment.front() == '\'') && segment.back() == segment.front()) {
    segment = segment.substr(1, segment.size() - 2);
  }
  return std::string(segment);
}

// A dotted key split at the dots that are not inside quotes.
Path key_path(std::string_view key) {
  Path path;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '.') {
      path.push_back(unquote(key.substr(start, i - start)));
      start = i + 1;
    }
  }
  path.push_back(unquote(key.substr(start)));
  return path;
}

bool starts_with(const Path& path, const Path& prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (path[i] != prefix[i]) return false;
  }
  return true;
}

// Where the key of a `key = value` line ends: the first "=" outside quotes.
std::size_t equals_at(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#') {
      return std::string_view::npos;
    } else if (c == '=') {
      return i;
    }
  }
  return std::string_view::npos;
}

// How many brackets a value leaves open, so a multi-line array is taken out whole.
int open_brackets(std::string_view text) {
  int depth = 0;
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#') {
      break;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return depth;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    lines.push_back(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string parse_problem(const toml::parse_error& error) {
  std::ostringstream out;
  out << error.description() << " (line " << error.source().begin.line << ")";
  return out.str();
}

// Takes out the office's entry in dotted-key and inline-table form; servers
// that shared an inline `mcp_servers = { … }` with it come back as tables.
Result<std::string> without_other_forms(std::string_view text) {
  const Path office = {std::string(kServers), std::string(kOffice)};
  Path table;
  bool skipping_table = false;
  int continuing = 0;
  std::string kept;
  toml::table moved;
  for (std::string_view line : lines_of(text)) {
    std::string_view t = trim(line);
    if (continuing > 0) {
      continuing += open_brackets(t);
      continue;
    }
    if (!t.empty() && t.front() == '[') {
      const bool array = t.size() > 1 && t[1] == '[';
      std::string_view inner = t.substr(array ? 2 : 1);
      inner = inner.substr(0, inner.find(']'));
      table = key_path(inner);
      // The entry's own table; its sub-tables (such as env) are the user's additions and stay.
      skipping_table = table == office;
      if (skipping_table) continue;
    } else if (skipping_table) {
      continue;
    } else if (std::size_t eq = equals_at(t); eq != std::string_view::npos && !t.empty() && t.front() != '#') {
      Path path = table;
      for (auto& segment : key_path(t.substr(0, eq))) path.push_back(segment);
      // The entry itself (`quorvane_manager = { … }`) or one of its own keys; deeper keys are the user's.
      if (starts_with(path, office) && path.size() <= office.size() + 1) {
        continuing = open_brackets(t.substr(eq + 1));
        continue;
      }
      if (path == Path{std::string(kServers)}) {
        toml::table servers;
        try {
          servers = toml::parse(std::string(t));
        } catch (const toml::parse_error& error) {
          return Error{"its mcp_servers entry is not valid TOML: " + parse_problem(error)};
        }
        if (auto* inline_servers = servers[kServers].as_table(); inline_servers && inline_servers->contains(kOffice)) {
          inline_servers->erase(kOffice);
          for (auto&& [id, server] : *inline_servers) {
            auto* entry = server.as_table();
            if (!entry) return Error{"its inline mcp_servers entry " + std::string(id.str()) + " is not a table"};
            toml::table copy = *entry;
            copy.is_inline(false);
            moved.insert_or_assign(std::string(id.str()), std::move(copy));
          }
          continue;
        }
      }
    }
    if (!kept.empty()) kept += '\n';
    kept += line;
  }
  kept.resize(trim_end(kept).size());
  if (!moved.empty()) {
    toml::table root;
    root.insert(kServers, moved);
    std::ostringstream out;
    out << toml::toml_formatter{root};
    if (!kept.empty()) kept += "\n\n";
    kept += std::string(trim_end(out.str()));
  }
  return kept;
}

}  // namespace

Result<std::string> config_with_office_entry(std::string_view current, std::string_view block) {
  try {
    (void)toml::parse(current);
  } catch (const toml::parse_error& error) {
    return Error{"it is not valid TOML: " + parse_problem(error)};
  }
  auto rest = without_other_forms(strip_managed_block(current));
  if (!rest) return rest.error();
  std::string content = rest.value();
  if (!content.empty()) content += "\n\n";
  content += block;
  try {
    auto parsed = toml::parse(content);
    if (!parsed[kServers][kOffice].is_table()) return Error{"the office's entry could not be placed in it"};
  } catch (const toml::parse_error& error) {
    return Error{"the office's entry cannot be added to it without breaking it: " + parse_problem(error)};
  }
  return content;
}

}  // namespace tellaro
