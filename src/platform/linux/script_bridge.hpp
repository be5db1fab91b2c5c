#pragma once
// The page's window.<bridge>.invoke(command) -> Promise, and the hosted flag.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace tellaro::platform {

// What the bridge answers besides the version. Must outlive the content manager.
struct BridgeAnswers {
  // The view whose page may ask; set once the view exists.
  WebKitWebView* view = nullptr;
  // The app's secret, given only to our own documents.
  std::function<std::string()> local_api_token;
};

void install_script_bridge(WebKitUserContentManager* manager, BridgeAnswers* answers);

}  // namespace tellaro::platform
