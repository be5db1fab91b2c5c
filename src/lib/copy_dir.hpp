#pragma once
#include <filesystem>

#include "result.hpp"

namespace tellaro {

// Copies source into target, replacing same-named files and deleting nothing.
// Stops at the first error; what was copied stays.
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace tellaro
