#pragma once
// Lifecycle lines on standard output ("window-mapped", "page-loaded <uri>", ...)
// for the end-to-end tests and the start-up benchmark. Off unless
// TELLARO_TRACE_EVENTS=1; each line comes from the real GTK/WebKit signal.
#include <string_view>

namespace tellaro::platform {

bool trace_enabled();
void trace(std::string_view line);

}  // namespace tellaro::platform
