#pragma once
#include <filesystem>

#include "result.hpp"

namespace tellaro {

// Creates the folder (missing parents as usual) readable by its owner alone, and
// tightens it when it already exists more open: the app's folders hold the
// log, the database and the secret, which no other account may read.
Status create_private_folder(const std::filesystem::path& folder);

}  // namespace tellaro
