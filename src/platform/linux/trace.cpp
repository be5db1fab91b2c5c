/*
 * Writes event lines to standard output when an environment variable turns them on.
 */
#include "trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tellaro::platform {

bool trace_enabled() {
  // Read once, so later changes to the environment have no effect.
  static const bool enabled = [] {
    const char* value = std::getenv("TELLARO_TRACE_EVENTS");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

void trace(std::string_view line) {
  if (!trace_enabled()) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace tellaro::platform
