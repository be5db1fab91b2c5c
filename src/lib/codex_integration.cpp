/*
 * Installs the skills and the MCP server registration in the user's Codex home. The skills are
 * copied first, then the config is read, its managed block replaced in memory, and the result
 * written back through a temporary file. Failures of folders, resources or writing come back as
 * errors, while a config that cannot be used yields a successful result carrying a report.
 */
#include "codex_integration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// A missing file gives empty text and no reason, so a first install creates the config. The caller
// must check unusable before using text, since text is empty in both cases.
ConfigText read_config(const fs::path& file) {
  std::error_code ec;
  // When the existence check itself fails, the code goes on to open the file, so that an unknown
  // state is not mistaken for a missing file.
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
// The new file has the old one's mode from its creation on, so a private
// config is never readable by others, not even for a moment.
Status write_config(const fs::path& file, const std::string& content) {
  std::error_code ec;
  fs::path target = file;
  if (fs::is_symlink(file, ec)) {
    // canonical() requires an existing target, so a dangling link ends in an error and the link
    // stays as it is.
    target = fs::canonical(file, ec);
    if (ec) return Error{"Could not resolve " + file.string() + ": " + ec.message()};
  }
  // The temporary file sits beside the real target, because a rename is atomic only within one
  // file system.
  fs::path temporary = target;
  temporary += ".tellaro-new";
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0;
  const mode_t mode = replacing ? (existing.st_mode & 07777) : 0666;  // a new file: the umask decides
  fs::remove(temporary, ec);  // left by an earlier start that was cut off
  // O_EXCL makes the open fail if the name exists again after the removal above, so nothing
  // already there is written through.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0666);
  if (fd < 0) return Error{"Could not write " + temporary.string() + ": " + std::strerror(errno)};
  // The umask may have cleared bits at creation: an old mode of 0664 under umask 022 starts as
  // 0644, and fchmod restores 0664.
  bool written = !replacing || ::fchmod(fd, mode) == 0;
  for (std::size_t done = 0; written && done < content.size();) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the data, so the loop resumes at done. A return of zero counts
    // as failure, which keeps the loop from spinning.
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // close() stands first so that it runs even after a failed write; its own error also counts, as
  // it can report a late write failure.
  written = ::close(fd) == 0 && written;
  if (!written) {
    fs::remove(temporary, ec);
    return Error{"Could not write " + temporary.string()};
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    // A separate code keeps the rename's error in ec for the message below.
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

  // The skills go in before the config is looked at, so they are installed even when the config is
  // left unchanged.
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

  // The old block is removed before the new one is appended, and the rest of the user's text is
  // carried over. If nothing remains, the block starts the file without blank lines before it.
  std::string content = strip_managed_block(current.text);
  if (!content.empty()) content += "\n\n";
  content += block.value();

  if (auto written = write_config(config, content); !written) return written.error();
  return CodexIntegrationReport{};
}

}  // namespace tellaro
