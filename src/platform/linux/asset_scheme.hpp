#pragma once
// Serves the embedded office view to the web view under <scheme>://<host>/.
#include <webkit2/webkit2.h>

#include "asset_table.hpp"

namespace tellaro::platform {

// The server must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetServer& server);

}  // namespace tellaro::platform
