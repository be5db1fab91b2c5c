#include "codex_integration.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "copy_dir.hpp"
#include "managed_block.hpp"
#include "resource_lookup.hpp"
#include "text_util.hpp"

namespace tellaro {
namespace fs = std::filesystem;

namespace {

struct ConfigText {
  std::string text;
  std::optional<std::string> unusable;  // why the existing file cannot be used
};

ConfigText read_config(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec) && !ec) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {"", "it could not be opened for reading"};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {"", "it could not be read"};
  if (!is_valid_utf8(text)) return {"", "it is not valid UTF-8 text"};
  return {std::move(text), std::nullopt};
}

// Replace the file through a rename so a crash never leaves a half-written
// config; a symbolic link (a config kept in a dotfiles folder) is followed.
Status write_config(const fs::path& file, const std::string& content) {
  std::error_code ec;
  fs::path target = file;
  if (fs::is_symlink(file, ec)) {
    target = fs::canonical(file, ec);
    if (ec) return Error{"Could not resolve " + file.string() + ": " + ec.message()};
  }
  fs::path temporary = target;
  temporary += ".tellaro-new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) {
      fs::remove(temporary, ec);
      return Error{"Could not write " + temporary.string()};
    }
  }
  if (fs::exists(target, ec)) {
    fs::permissions(temporary, fs::status(target, ec).permissions(), ec);
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error{"Could not write " + target.string() + ": " + ec.message()};
  }
  return success();
}

}  // namespace

Result<CodexIntegrationReport> install_codex_integration(const KnownFolders& folders) {
  auto profile = folders.profile_dir();
  if (!profile) return profile.error();
  const fs::path codex_home = profile.value() / ".codex";

  for (const char* skill : {resources::kManagerSkill, resources::kTaskRouterSkill}) {
    auto source = resource_lookup(folders, skill);
    if (!source) return source.error();
    fs::path target = codex_home / "skills" / fs::path(skill).filename();
    if (auto copied = copy_dir_recursive(source.value(), target); !copied) return copied.error();
  }

  auto node = resource_lookup(folders, resources::kNode);
  if (!node) return node.error();
  auto script = resource_lookup(folders, resources::kMcpScript);
  if (!script) return script.error();

  std::error_code ec;
  fs::create_directories(codex_home, ec);
  if (ec) return Error{"Could not create folder " + codex_home.string() + ": " + ec.message()};

  const fs::path config = codex_home / "config.toml";
  ConfigText current = read_config(config);
  if (current.unusable) {
    return CodexIntegrationReport{config.string() + " was left unchanged because " +
                                  *current.unusable +
                                  "; the office's MCP server is not registered with Codex."};
  }

  auto block = managed_block(node.value(), script.value());
  if (!block) {
    return CodexIntegrationReport{config.string() + " was left unchanged: " +
                                  block.error().message + "."};
  }

  std::string content = strip_managed_block(current.text);
  if (!content.empty()) content += "\n\n";
  content += block.value();

  if (auto written = write_config(config, content); !written) return written.error();
  return CodexIntegrationReport{};
}

}  // namespace tellaro
