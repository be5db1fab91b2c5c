#pragma once
#include <filesystem>

#include "known_folders.hpp"

namespace tellaro::platform {

// $HOME, $XDG_DATA_HOME (default ~/.local/share) and the executable's folder.
class XdgFolders final : public KnownFolders {
 public:
  Result<std::filesystem::path> profile_dir() const override;
  Result<std::filesystem::path> user_data_dir() const override;
  Result<std::filesystem::path> resource_dir() const override;
};

Result<std::filesystem::path> executable_path();
// $XDG_CONFIG_HOME, default ~/.config.
Result<std::filesystem::path> user_config_dir();
// $XDG_RUNTIME_DIR, else a private /tmp/tellaro-<uid> (created, owner checked).
Result<std::filesystem::path> user_runtime_dir();

}  // namespace tellaro::platform
