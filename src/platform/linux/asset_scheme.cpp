/*
 * Answers the web view's requests for the custom scheme from the embedded assets. on_request
 * checks the host, resolves the path and decodes the asset, then finishes the request through fail
 * or respond. A wrong host ends in a load error, while a missing or undecodable asset gets an HTTP
 * status that the page can read.
 */
#include "asset_scheme.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "app_identity.hpp"
#include "glib_ptr.hpp"

namespace tellaro::platform {

namespace {

void fail(WebKitURISchemeRequest* request, const std::string& message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void respond(WebKitURISchemeRequest* request, int status, const std::string& content_type,
             std::string body_text) {
  // The stream reads the body in place and frees it when done.
  auto* body = new std::string(std::move(body_text));
  // The GBytes owns the string from here on and deletes it with its last reference. The local
  // reference keeps body valid for the size read below.
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));

  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body->size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // An explicit header, or fetch() reports no content type at all.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The data pointer is the AssetServer given at registration. Each path through this function
// finishes the request exactly once.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* server = static_cast<const AssetServer*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI that cannot be parsed gives null, which leaves the host null and is refused like a
  // foreign host.
  std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr),
                                                       &g_uri_unref);
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  if (host == nullptr || std::string_view(host) != kAssetHost) {
    fail(request, std::string("Unknown host in ") + uri);
    return;
  }

  const gchar* raw_path = webkit_uri_scheme_request_get_path(request);
  // A missing or empty path is treated as the root, so resolve() gets at least "/".
  const std::string path = raw_path && raw_path[0] ? raw_path : "/";
  const EmbeddedAsset* entry = server->resolve(path);
  if (!entry) {
    // A real 404, so a page's fetch() and script loads see a missing file as one.
    respond(request, 404, "text/plain", "Not found: " + path);
    return;
  }
  auto asset = AssetServer::decode(*entry);
  if (!asset) {
    respond(request, 500, "text/plain", "Could not decode " + std::string(entry->path));
    return;
  }
  respond(request, 200, asset->content_type, std::move(asset->body));
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetServer& server) {
  const std::string scheme(kAssetScheme);
  // The cast only fits the untyped callback argument; on_request turns it back into a const
  // pointer. The null destroy callback means the context never frees the server.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<AssetServer*>(&server), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure registration keeps WebKit from treating content from this scheme as insecure, and the
  // CORS registration lets the scheme take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tellaro::platform
