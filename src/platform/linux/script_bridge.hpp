#pragma once
// The page's window.<bridge>.invoke(command) -> Promise, and the hosted flag.
#include <webkit2/webkit2.h>

namespace tellaro::platform {

void install_script_bridge(WebKitUserContentManager* manager);

}  // namespace tellaro::platform
