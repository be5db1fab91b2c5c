#pragma once
#include <filesystem>

#include "app_identity.hpp"
#include "result.hpp"

namespace tellaro {

// The folders the shell asks the operating system for.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The user's home (profile) folder; the Codex home lives inside it.
  virtual Result<std::filesystem::path> profile_dir() const = 0;
  // The per-user application data root that holds our application data folder.
  virtual Result<std::filesystem::path> user_data_dir() const = 0;
  // The folder holding the programs shipped with the executable.
  virtual Result<std::filesystem::path> resource_dir() const = 0;
};

inline Result<std::filesystem::path> application_data_dir(const KnownFolders& folders) {
  auto root = folders.user_data_dir();
  if (!root) return root.error();
  return root.value() / std::string(kAppIdentifier);
}

// The companion's data folder, which also holds the app's secret.
inline Result<std::filesystem::path> companion_data_dir(const KnownFolders& folders) {
  auto app_dir = application_data_dir(folders);
  if (!app_dir) return app_dir.error();
  return app_dir.value() / "data";
}

}  // namespace tellaro
