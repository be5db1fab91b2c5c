#pragma once
// The page's window.<bridge>.invoke(command) -> Promise, and the hosted flag.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace tellaro::platform {

// What the bridge answers besides the version. Must outlive the content manager.
struct BridgeAnswers {
  // The view whose page may ask; set once the view exists.
  WebKitWebView* view = nullptr;
  // Asks for the app's secret, given only to our own documents and only once
  // the companion proved to be ours. The answer comes on the main loop, later
  // or at once: the secret, or nothing with the sentence saying why.
  using TokenAnswer = std::function<void(std::optional<std::string> secret, const std::string& why)>;
  std::function<void(TokenAnswer)> request_local_api_token;
  // "tray_status <working> <waiting>": what the tray's title says.
  std::function<void(int working, int waiting)> attention_changed;
};

void install_script_bridge(WebKitUserContentManager* manager, BridgeAnswers* answers);

}  // namespace tellaro::platform
