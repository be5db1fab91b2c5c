#pragma once
#include <filesystem>
#include <string>

#include "result.hpp"

namespace tellaro::platform {

// The secret from `<data_dir>/local-api-token`. A missing file is created
// (mode 0600, appearing whole, never overwriting one another process created
// meanwhile); a file that is not a private regular file of ours holding a
// token is replaced in one step. The data folder is created private when missing.
Result<std::string> read_or_create_local_api_token(const std::filesystem::path& data_dir);

}  // namespace tellaro::platform
