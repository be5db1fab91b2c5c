/*
 * Creates the folder, then checks the mode it really has and tightens it where needed; each
 * failing step names itself in the returned error.
 */
#include "private_folder.hpp"

#include <system_error>

namespace tellaro {
namespace fs = std::filesystem;

Status create_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error{"Could not create folder " + folder.string() + ": " + ec.message()};
  const fs::perms mode = fs::status(folder, ec).permissions();
  if (ec) return Error{"Could not inspect folder " + folder.string() + ": " + ec.message()};
  // A folder at 0755 becomes 0700; one at 0500 lacks the owner's write bit and is reset too.
  if ((mode & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none ||
      (mode & fs::perms::owner_all) != fs::perms::owner_all) {
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return Error{"Could not make folder " + folder.string() + " private: " + ec.message()};
  }
  return success();
}

}  // namespace tellaro
