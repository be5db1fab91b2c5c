#include "script_bridge.hpp"

#include <memory>
#include <string>

#include "app_identity.hpp"
#include "glib_ptr.hpp"

namespace tellaro::platform {

namespace {

std::string bridge_script() {
  const std::string bridge(kBridgeObject);
  return "(() => {\n"
         "  const handler = window.webkit.messageHandlers." + bridge + ";\n"
         "  window." + bridge + " = Object.freeze({\n"
         "    invoke(command) { return handler.postMessage(String(command)); },\n"
         "  });\n"
         "  window." + std::string(kHostedFlag) + " = true;\n"
         "})();\n";
}

// Only the application-version query exists; anything else rejects the promise.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  GCharPtr command(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  if (command && std::string_view(command.get()) == kAppVersionCommand) {
    JSCContext* context = jsc_value_get_context(value);
    GObjectPtr<JSCValue> version(jsc_value_new_string(context, std::string(kVersion).c_str()));
    webkit_script_message_reply_return_value(reply, version.get());
  } else {
    webkit_script_message_reply_return_error_message(reply, "Unknown command");
  }
  return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* manager) {
  const std::string bridge(kBridgeObject);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge.c_str(),
                                                                          nullptr);
  const std::string signal = "script-message-with-reply-received::" + bridge;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), nullptr);

  const std::string allowed = std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/*";
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> script(
      webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr),
      &webkit_user_script_unref);
  webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace tellaro::platform
