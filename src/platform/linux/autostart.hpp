#pragma once
#include <filesystem>

#include "result.hpp"

namespace tellaro::platform {

// Writes <config dir>/autostart/Tellaro.desktop for this executable.
Status register_autostart(const std::filesystem::path& config_dir, const std::filesystem::path& executable);

}  // namespace tellaro::platform
