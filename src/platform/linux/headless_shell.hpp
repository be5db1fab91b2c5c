#pragma once
// The shell without a display: the companion and its watchdog keep serving the
// office to a browser until SIGINT, SIGTERM or SIGHUP.
#include <memory>

#include "companion_services.hpp"

namespace tellaro::platform {

int run_headless(std::shared_ptr<CompanionServices> services);

}  // namespace tellaro::platform
