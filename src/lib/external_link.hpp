#pragma once
// Which addresses the office hands to the user's browser instead of loading in its own window.
#include <string_view>

namespace tellaro {

// Web pages (http and https) only: other schemes may name local programs or files, and the
// office's own pages are served under its private scheme.
bool opens_in_browser(std::string_view uri);

}  // namespace tellaro
