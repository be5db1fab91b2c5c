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

#include "codex_config_toml.hpp"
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

bool write_all(int fd, const std::string& content) {
  for (std::size_t done = 0; done < content.size();) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A folder that refuses new files (a read-only ~/.codex) with a file that may
// still be written: the file is rewritten in place.
Status write_in_place(const fs::path& target, const std::string& content) {
  int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error{"Could not write " + target.string() + ": " + std::strerror(errno)};
  bool written = write_all(fd, content);
  written = ::close(fd) == 0 && written;
  if (!written) return Error{"Could not write " + target.string()};
  return success();
}

// Replace the file through a rename so a crash never leaves a half-written
// config; a symbolic link (a config kept in a dotfiles folder) is followed.
// The new file has the old one's mode from its creation on, so a private
// config is never readable by others, not even for a moment.
Status write_config(const fs::path& file, const std::string& content) {
  std::error_code ec;
  fs::path target = file;
  if (fs::is_symlink(file, ec)) {
    target = fs::canonical(file, ec);
    if (ec) return Error{"Could not resolve " + file.string() + ": " + ec.message()};
  }
  fs::path temporary = target;
  temporary += ".tellaro-new";
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0;
  const mode_t mode = replacing ? (existing.st_mode & 07777) : 0666;  // a new file: the umask decides
  fs::remove(temporary, ec);  // left by an earlier start that was cut off
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0666);
  if (fd < 0 && replacing && (errno == EACCES || errno == EROFS || errno == EPERM)) return write_in_place(target, content);
  if (fd < 0) return Error{"Could not write " + temporary.string() + ": " + std::strerror(errno)};
  bool written = (!replacing || ::fchmod(fd, mode) == 0) && write_all(fd, content);
  written = ::close(fd) == 0 && written;
  if (!written) {
    fs::remove(temporary, ec);
    return Error{"Could not write " + temporary.string()};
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

  CodexIntegrationReport report;
  for (const char* skill : {resources::kManagerSkill, resources::kTaskRouterSkill}) {
    auto source = resource_lookup(folders, skill);
    if (!source) return source.error();
    fs::path target = codex_home / "skills" / fs::path(skill).filename();
    // A skill missing from the application is a broken installation; one that cannot be copied is the user's folder.
    std::error_code missing;
    if (!fs::is_directory(source.value(), missing)) return Error{"Could not find " + source.value().string()};
    if (auto copied = copy_dir_recursive(source.value(), target); !copied && !report.skills_not_installed) {
      report.skills_not_installed = "The office's Codex skills could not be installed: " + copied.error().message + ".";
    }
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
    report.config_left_unchanged = config.string() + " was left unchanged because " + *current.unusable +
                                   "; the office's MCP server is not registered with Codex.";
    return report;
  }

  auto block = managed_block(node.value(), script.value());
  if (!block) {
    report.config_left_unchanged = config.string() + " was left unchanged: " + block.error().message + ".";
    return report;
  }

  // Never a file Codex could not load: what cannot be made valid stays as the user wrote it.
  auto content = config_with_office_entry(current.text, block.value());
  if (!content) {
    report.config_left_unchanged = config.string() + " was left unchanged because " + content.error().message +
                                   "; the office's MCP server is not registered with Codex.";
    return report;
  }
  if (content.value() == current.text) return report;
  // A config the user made read-only is theirs to keep as it is.
  struct stat mode {};
  if (::stat(config.c_str(), &mode) == 0 && (mode.st_mode & 0222) == 0) {
    report.config_left_unchanged =
        config.string() + " was left unchanged because it is read-only; the office's MCP server is not registered with Codex.";
    return report;
  }

  if (auto written = write_config(config, content.value()); !written) return written.error();
  return report;
}

}  // namespace tellaro
