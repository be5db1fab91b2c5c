#pragma once
#include <cstdint>
#include <string>

#include "hosting_config.hpp"

namespace tellaro {

// Where the companion listens. The product always uses 127.0.0.1:8787; tests
// pass ephemeral ports.
struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = hosting::kCompanionPort;
};

}  // namespace tellaro
