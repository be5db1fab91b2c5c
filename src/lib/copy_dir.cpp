/*
 * Copies a folder tree depth first, creating each target folder before listing its source. An
 * error at any depth is passed up unchanged and ends the whole copy.
 */
#include "copy_dir.hpp"

#include <system_error>

namespace tellaro {
namespace fs = std::filesystem;

Status copy_dir_recursive(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return Error{"Could not create folder " + target.string() + ": " + ec.message()};

  fs::directory_iterator it(source, ec);
  if (ec) return Error{"Could not list folder " + source.string() + ": " + ec.message()};

  // A failed increment turns the iterator into the end iterator, so the loop just stops; the check
  // after it tells that apart from a finished listing.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    fs::path destination = target / entry.path().filename();
    // A link to a folder is copied as whatever it points to, like any file, not descended into.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (auto copied = copy_dir_recursive(entry.path(), destination); !copied) return copied;
      continue;
    }
    // Without overwrite_existing, a second copy over the same target would fail at the first file
    // already there.
    fs::copy_file(entry.path(), destination, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      return Error{"Could not copy " + entry.path().string() + " to " + destination.string() +
                   ": " + ec.message()};
    }
  }
  if (ec) return Error{"Could not list folder " + source.string() + ": " + ec.message()};
  return success();
}

}  // namespace tellaro
