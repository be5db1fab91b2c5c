/*
 * Resolves the path of a shipped file against the resource folder, which is either given or
 * obtained from KnownFolders.
 */
#include "resource_lookup.hpp"

#include <system_error>

namespace tellaro {

std::filesystem::path resource_lookup_in(const std::filesystem::path& resource_dir,
                                         const std::filesystem::path& relative) {
  std::filesystem::path beside = resource_dir / relative;
  std::error_code ec;
  // With an error code the check does not throw; a failed check counts as absent and leads to the
  // fallback path.
  if (std::filesystem::exists(beside, ec)) return beside;
  return resource_dir / "resources" / relative;
}

Result<std::filesystem::path> resource_lookup(const KnownFolders& folders,
                                              const std::filesystem::path& relative) {
  auto dir = folders.resource_dir();
  if (!dir) return dir.error();
  return resource_lookup_in(dir.value(), relative);
}

}  // namespace tellaro
