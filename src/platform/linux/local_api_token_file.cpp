/*
 * Keeps the app's secret in a private file that several processes can share. A usable file is
 * simply read; otherwise a new secret is drawn, written in full to a temporary file and only then
 * given its final name, so a reader never meets a half-written one. When another process was
 * quicker, its secret is read and returned instead.
 */
#include "local_api_token_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "local_api_token.hpp"
#include "private_folder.hpp"
#include "unique_fd.hpp"

namespace tellaro::platform {
namespace fs = std::filesystem;

namespace {

constexpr off_t kMaxFileBytes = 256;

Error errno_error(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

// Missing, refused and malformed files all give nullopt, so the caller treats them alike.
// O_NOFOLLOW refuses a symbolic link, and fstat() on the open descriptor checks the very file that
// is then read.
std::optional<std::string> read_token(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat info {};
  // Only a private regular file of ours: anything others could read or plant is replaced.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0 || info.st_size > kMaxFileBytes) {
    // For mode 0640, 0640 & 077 is 040 and the file is refused; 0600 gives 0 and passes.
    return std::nullopt;
  }
  char buffer[kMaxFileBytes + 1];
  ssize_t size;
  do {
    size = ::read(fd.get(), buffer, sizeof buffer);
  } while (size < 0 && errno == EINTR);
  if (size < 0) return std::nullopt;
  std::string text(buffer, static_cast<std::size_t>(size));
  if (!is_local_api_token(text)) return std::nullopt;
  // Cut to the token's length, so whatever the check tolerates after it is not returned.
  return text.substr(0, kLocalApiTokenLength);
}

Result<std::string> random_token() {
  std::array<std::uint8_t, kLocalApiTokenBytes> bytes{};
  std::size_t filled = 0;
  // getrandom() may deliver fewer bytes than asked, so the loop goes on from filled.
  while (filled < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error("Could not draw random bytes for the app's secret");
    filled += static_cast<std::size_t>(n);
  }
  return hex_token(bytes);
}

Status write_private_file(const fs::path& file, const std::string& content) {
  // O_EXCL makes this fail on a name that exists, so it never writes into another file.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return errno_error("Could not create " + file.string());
  // The umask can take bits from the mode given to open(): 0200 would leave 0400. This sets
  // exactly 0600.
  if (::fchmod(fd.get(), 0600) != 0) return errno_error("Could not protect " + file.string());
  std::size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno_error("Could not write " + file.string());
    written += static_cast<std::size_t>(n);
  }
  // The content has to reach the disk before the final name points to it.
  if (::fsync(fd.get()) != 0) return errno_error("Could not write " + file.string());
  return success();
}

}  // namespace

Result<std::string> read_or_create_local_api_token(const fs::path& data_dir) {
  const fs::path file = data_dir / std::string(kLocalApiTokenFile);
  if (auto token = read_token(file)) return *token;

  // The app data folder above it too: it holds the log and the workspace.
  if (auto parent = create_private_folder(data_dir.parent_path()); !parent) return parent.error();
  if (auto folder = create_private_folder(data_dir); !folder) return folder.error();

  auto token = random_token();
  if (!token) return token.error();
  auto suffix = random_token();
  if (!suffix) return suffix.error();
  // In the same folder because link() and rename() work only within one file system. The suffix is
  // drawn separately, so the name shows nothing of the secret.
  const fs::path temporary =
      data_dir / ("." + std::string(kLocalApiTokenFile) + "." + suffix.value().substr(0, 12));
  if (auto written = write_private_file(temporary, token.value()); !written) {
    ::unlink(temporary.c_str());
    return written.error();
  }

  // Linking fails when the file exists, so a secret another process (the
  // companion, a second shell) wrote meanwhile is kept and used.
  Result<std::string> result = token.value();
  // After a successful link both names lead to one file, and removing the temporary name leaves
  // the final one.
  if (::link(temporary.c_str(), file.c_str()) != 0) {
    if (errno != EEXIST) {
      result = errno_error("Could not create " + file.string());
    } else if (auto raced = read_token(file)) {
      result = *raced;
    } else if (::rename(temporary.c_str(), file.c_str()) != 0) {
      // Reached when a file is there but read_token() refuses it. A successful rename replaces it
      // in one step, and result still holds the new secret.
      result = errno_error("Could not replace " + file.string());
    }
  }
  ::unlink(temporary.c_str());
  return result;
}

}  // namespace tellaro::platform
