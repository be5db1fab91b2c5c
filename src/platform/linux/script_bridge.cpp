/*
 * Gives the page an object whose invoke sends a command string to native code and returns a
 * promise for the reply. install_script_bridge registers the message handler and injects the
 * script that defines the object; on_message then picks the answer for each command. The version
 * is answered for whichever page asks, while the counts and the secret also require that the view
 * shows our own documents. A request for the secret may stay open after the handler returns, so
 * its reply is kept alive until the callback settles it.
 */
#include "script_bridge.hpp"

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "app_identity.hpp"
#include "glib_ptr.hpp"

namespace tellaro::platform {

namespace {

std::string bridge_script() {
  const std::string bridge(kBridgeObject);
  // String() turns whatever the page passes into text, since on_message treats a value that is not
  // a string as an empty command.
  return "(() => {\n"
         "  const handler = window.webkit.messageHandlers." + bridge + ";\n"
         "  window." + bridge + " = Object.freeze({\n"
         "    invoke(command) { return handler.postMessage(String(command)); },\n"
         "  });\n"
         "  window." + std::string(kHostedFlag) + " = true;\n"
         "})();\n";
}

void reply_with_string(JSCValue* value, WebKitScriptMessageReply* reply, const std::string& text) {
  GObjectPtr<JSCValue> answer(jsc_value_new_string(jsc_value_get_context(value), text.c_str()));
  webkit_script_message_reply_return_value(reply, answer.get());
}

// The secret goes only to our own documents, never to a page the view may
// have been led to.
bool shows_our_documents(WebKitWebView* view) {
  // The closing slash ends the host name; without it, a longer host that merely begins with ours
  // would match as well.
  const std::string origin = std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/";
  const gchar* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && std::string_view(uri).substr(0, origin.size()) == origin;
}

// "tray_status 2 1": two counts, nothing else.
bool parse_attention(std::string_view command, int* working, int* waiting) {
  constexpr std::string_view kPrefix = "tray_status ";
  if (command.substr(0, kPrefix.size()) != kPrefix) return false;
  const char* at = command.data() + kPrefix.size();
  const char* end = command.data() + command.size();
  // For "tray_status 2 1" the first parse stops at the space after 2 and the second must stop
  // exactly at the end, so "2 1x" and "2 1 " are refused. A negative count parses but fails the
  // last check, and one too large for int is reported as an error. The outputs may have been
  // written even when the result is false.
  auto first = std::from_chars(at, end, *working);
  if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') return false;
  auto second = std::from_chars(first.ptr + 1, end, *waiting);
  return second.ec == std::errc() && second.ptr == end && *working >= 0 && *waiting >= 0;
}

// The version, the app's secret and the tray's counts; anything else rejects the promise.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* answers = static_cast<BridgeAnswers*>(data);
  GCharPtr command(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  // Only a view into command, which therefore has to outlive it.
  std::string_view name = command ? std::string_view(command.get()) : std::string_view();
  int working = 0, waiting = 0;
  if (name == kAppVersionCommand) {
    // Malformed counts make this condition false and end up in the final branch as an unknown
    // command.
    reply_with_string(value, reply, std::string(kVersion));
  } else if (answers->attention_changed && shows_our_documents(answers->view) &&
             parse_attention(name, &working, &waiting)) {
    answers->attention_changed(working, waiting);
    reply_with_string(value, reply, "ok");
  } else if (name == kLocalApiTokenCommand && answers->request_local_api_token && shows_our_documents(answers->view)) {
    // Held until the companion's proof is settled; the page awaits its promise meanwhile.
    GObjectPtr<JSCValue> held_value(JSC_VALUE(g_object_ref(value)));
    // The signal only lends its arguments for the duration of the handler, so both are referenced
    // here. Shared pointers keep the lambda copyable, which std::function demands.
    std::shared_ptr<WebKitScriptMessageReply> held_reply(webkit_script_message_reply_ref(reply),
                                                         &webkit_script_message_reply_unref);
    answers->request_local_api_token(
        [answers, held_value = std::shared_ptr<JSCValue>(held_value.release(), &g_object_unref), held_reply](
            std::optional<std::string> secret, const std::string& why) {
          // The page may have been led elsewhere while it waited.
          if (secret && shows_our_documents(answers->view)) {
            reply_with_string(held_value.get(), held_reply.get(), *secret);
          } else {
            // Without a reason, as when the secret arrived but the page has changed, the generic
            // message is used.
            webkit_script_message_reply_return_error_message(held_reply.get(),
                                                             why.empty() ? "Unknown command" : why.c_str());
          }
        });
  } else {
    webkit_script_message_reply_return_error_message(reply, "Unknown command");
  }
  // TRUE tells WebKit that the message is handled, even if the reply is still to come.
  return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* manager, BridgeAnswers* answers) {
  const std::string bridge(kBridgeObject);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge.c_str(),
                                                                          nullptr);
  // The detail after "::" limits the handler to messages posted under the bridge's name.
  const std::string signal = "script-message-with-reply-received::" + bridge;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), answers);

  const std::string allowed = std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/*";
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> script(
      webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr),
      &webkit_user_script_unref);
  // The manager takes its own reference; ours is dropped on return.
  webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace tellaro::platform
