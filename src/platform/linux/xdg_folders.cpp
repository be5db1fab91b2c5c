/*
 * Finds the user's home, data, config and runtime folders and the folder of the executable. An
 * environment variable with an absolute path comes first, then a default, mostly one below the
 * home folder. Failures come back as an Error rather than an exception, and callers pass it on.
 */
#include "xdg_folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

namespace tellaro::platform {
namespace fs = std::filesystem;

namespace {

// XDG base variables count only when they hold an absolute path.
std::optional<fs::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

}  // namespace

Result<fs::path> XdgFolders::profile_dir() const {
  if (auto home = absolute_from_env("HOME")) return *home;
  // Covers a start without a usable HOME by asking the user database.
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
    return fs::path(entry->pw_dir);
  }
  return Error{"Could not determine the home folder"};
}

Result<fs::path> XdgFolders::user_data_dir() const {
  if (auto data = absolute_from_env("XDG_DATA_HOME")) return *data;
  auto home = profile_dir();
  if (!home) return home.error();
  return home.value() / ".local" / "share";
}

Result<fs::path> XdgFolders::resource_dir() const {
  auto exe = executable_path();
  if (!exe) return Error{"Could not determine the resource folder: " + exe.error().message};
  return exe.value().parent_path();
}

Result<fs::path> executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"Could not determine the executable's path: " + ec.message()};
  return exe;
}

Result<fs::path> user_config_dir() {
  if (auto config = absolute_from_env("XDG_CONFIG_HOME")) return *config;
  auto home = XdgFolders().profile_dir();
  if (!home) return home.error();
  return home.value() / ".config";
}

Result<fs::path> user_runtime_dir() {
  if (auto runtime = absolute_from_env("XDG_RUNTIME_DIR")) {
    std::error_code ec;
    // A stale variable naming a missing folder leads to the fallback, not to an error.
    if (fs::is_directory(*runtime, ec)) return *runtime;
  }
  fs::path fallback = "/tmp/tellaro-" + std::to_string(::getuid());
  // An existing folder is fine here because the checks below decide whether it can be used.
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error{"Could not create " + fallback.string() + ": " + std::strerror(errno)};
  }
  // Another user could have created the folder first in the shared /tmp.
  struct stat info {};
  // lstat does not follow links, so a symlink fails the directory test even if it points to a good
  // folder. Mode 0700 passes, while 0750 fails because 0750 & 077 leaves 050.
  if (::lstat(fallback.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    return Error{fallback.string() + " is not a private folder of this user"};
  }
  return fallback;
}

}  // namespace tellaro::platform
