/*
 * Builds the office window, a GTK top level around one WebKit view that loads the embedded pages
 * through the app's own scheme. MainWindow::create() sets up storage, scheme, script bridge and
 * signal handlers, and only then loads the start page. From there signals drive it: new-window
 * links go to the user's browser, and page notifications go to DesktopNotifications, whose clicks
 * come back through notification_activated(). With tracing on, small scripts run in the page
 * report what it sees.
 */
#include "main_window.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_identity.hpp"
#include "asset_scheme.hpp"
#include "external_link.hpp"
#include "script_bridge.hpp"
#include "trace.hpp"

namespace tellaro::platform {

namespace {

// The opening size, followed by the smallest size the user can shrink the window to.
constexpr int kWidth = 1440;
constexpr int kHeight = 900;
constexpr int kMinWidth = 1080;
constexpr int kMinHeight = 680;
constexpr const char* kIconPath = "/brand/brimwick-logo-transparent.png";

std::string start_uri() {
  return std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/index.html";
}

GObjectPtr<GdkPixbuf> load_icon(const AssetServer& assets) {
  auto icon = assets.serve(kIconPath);
  // An answer under another path is not the icon, so it is not decoded.
  if (!icon || icon->path != kIconPath) return nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(icon->body.data()),
                               icon->body.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  // The loader drops its pixbuf when this function returns, so the caller gets a reference of its
  // own.
  return GObjectPtr<GdkPixbuf>(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

// Closing only hides the window; the shell keeps running in the tray.
gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_widget_hide(window);
  // TRUE stops GTK's default handling, which would destroy the window and the page in it.
  return TRUE;
}

// Trace only, like on_unmap(); FALSE lets the event go on to other handlers.
gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  trace("window-mapped");
  return FALSE;
}

gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer) {
  trace("window-unmapped");
  return FALSE;
}

void on_visible(GObject* window, GParamSpec*, gpointer) {
  trace(gtk_widget_get_visible(GTK_WIDGET(window)) ? "window-visible true" : "window-visible false");
}

// A link that opens a new window (target="_blank", a guide's "↗" links) shows its page in the
// user's browser; the office window never becomes a browser. Other new windows are refused.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // FALSE leaves other decisions, such as navigation inside the view, to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Ignored before the address is judged, so the view opens no window whichever way that goes.
  webkit_policy_decision_ignore(decision);
  if (!opens_in_browser(uri)) {
    trace("external-link-refused");
    return TRUE;
  }
  GError* raw_error = nullptr;
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  const bool opened = gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &raw_error);
  GErrorPtr error(raw_error);
  // The address stays out of the trace: only whether the browser took it.
  trace(opened ? "external-link-opened" : std::string("external-link-failed ") + error->message);
  return TRUE;
}

// The closing slash matters for the prefix comparison in on_permission_request(): without it, a
// longer host name that merely begins with kAssetHost would match too.
std::string our_origin() { return std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/"; }

void grant_our_documents_notifications(WebKitWebContext* context, gpointer) {
  WebKitSecurityOrigin* ours = webkit_security_origin_new_for_uri(our_origin().c_str());
  GList* allowed = g_list_append(nullptr, ours);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // Frees only the list's cell; the origin's reference is dropped separately.
  g_list_free(allowed);
  webkit_security_origin_unref(ours);
}

// A page asking to notify is answered by where it comes from; other requests keep the view's default (refused).
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  // The view's current address stands for the asking page. Without an address the request is
  // denied.
  const gchar* uri = webkit_web_view_get_uri(view);
  if (uri && std::string_view(uri).substr(0, our_origin().size()) == our_origin()) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// Runs an async function in the page and traces "<label> <string result>".
void trace_page_result(WebKitWebView* view, const std::string& label, const std::string& body) {
  // WebKit wraps the body in an async function, so it may use return and await. The call returns
  // at once and the label waits on the heap for the callback, which frees it. Only a string counts
  // as a result: the label "selected-worker" with the string "none" traces "selected-worker none",
  // while a number would be traced as an error.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> label(static_cast<std::string*>(data));
        GError* raw_error = nullptr;
        GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &raw_error));
        GErrorPtr error(raw_error);
        if (value && jsc_value_is_string(value.get())) {
          GCharPtr text(jsc_value_to_string(value.get()));
          trace(*label + " " + text.get());
        } else {
          trace(*label + "-error " + (error ? error->message : "no string"));
        }
      },
      new std::string(label));
}

// Trace only: what the page itself sees of the bridge and of the served documents.
void trace_page_probes(WebKitWebView* view) {
  // Goes through invoke() in the page's own world, so it shows that the bridge answers there and
  // not merely that it was installed.
  trace_page_result(view, "bridge-version",
                    "return await window." + std::string(kBridgeObject) + ".invoke('" +
                        std::string(kAppVersionCommand) + "');");
  // Its length only: the secret itself never goes to standard output.
  trace_page_result(view, "bridge-token-length",
                    "return String((await window." + std::string(kBridgeObject) + ".invoke('" +
                        std::string(kLocalApiTokenCommand) + "')).length);");
  // Fetches the page's module script, its stylesheet, a client route and a chunk that does not
  // exist, and reports status and content type for each, or 'none' when the page has no such
  // element. The object is turned into JSON because only strings are traced.
  trace_page_result(view, "asset-types", R"(
    const describe = async (url) => {
      if (!url) return 'none';
      const response = await fetch(url);
      return response.status + ' ' + response.headers.get('content-type');
    };
    const script = document.querySelector('script[type="module"]');
    const style = document.querySelector('link[rel="stylesheet"]');
    return JSON.stringify({
      script: await describe(script && script.src),
      style: await describe(style && style.href),
      route: await describe('/a/client/route'),
      missing: await describe('/assets/no-such-chunk.js'),
    });)");
}

// Trace only: clicks a new-window link to the address the run names, as a user clicking a guide's link.
void click_traced_link(WebKitWebView* view) {
  const char* uri = std::getenv("TELLARO_TRACE_CLICK_LINK");
  // Without the variable, or with an empty one, no link is clicked.
  if (!uri || !*uri) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // The address is passed as the argument href and not pasted into the script, so quotes in it
  // cannot break the script.
  g_variant_dict_insert(&arguments, "href", "s", uri);
  webkit_web_view_call_async_javascript_function(view, R"(
    const link = document.createElement('a');
    link.href = href;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    document.body.append(link);
    link.click();
    link.remove();)",
                                                 -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

// WebKitWebDriver's session drives the one office view; it never gets a window of its own.
WebKitWebView* on_automation_wants_view(WebKitAutomationSession*, gpointer view) {
  trace("automation-view-handed");
  return WEBKIT_WEB_VIEW(view);
}

// view is the office view that create() attached to the signal; it is passed on so that
// on_automation_wants_view() can hand it to the session.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  // The driver reports this as the browser it drives.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tellaro");
  // Parts that sscanf() does not find stay 0: a version "1.4" would be reported as 1, 4, 0.
  unsigned parts[3] = {0, 0, 0};
  std::sscanf(std::string(kVersion).c_str(), "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_wants_view), view);
  trace("automation-started");
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::create(MainWindowOptions options) {
  const AssetServer& assets = options.assets;
  // Owned from the start, so the early error returns below also destroy what was built so far.
  std::unique_ptr<MainWindow> window(new MainWindow());
  window->bridge_answers_.request_local_api_token = std::move(options.request_local_api_token);
  window->bridge_answers_.attention_changed = std::move(options.attention_changed);

  // Page storage (the office's settings) lives with the user's data, under our program name.
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), "tellaro", "webview", nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), "tellaro", "webview", nullptr));
  // A web context takes its data manager only at creation, so the folders have to be settled
  // before the context is made.
  GObjectPtr<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
  window->context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  if (!window->context_) return Error{"Could not create the web view context"};
  // Has to be registered before the start page loads, because that page's address uses this
  // scheme.
  register_asset_scheme(window->context_.get(), assets);
  // Our own documents may notify without asking; no other page may.
  g_signal_connect(window->context_.get(), "initialize-notification-permissions",
                   G_CALLBACK(grant_our_documents_notifications), nullptr);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bridge keeps working with the address of bridge_answers_. Moving the unique_ptr to the
  // caller leaves the MainWindow where it is, so that address stays valid.
  install_script_bridge(content.get(), &window->bridge_answers_);

  window->window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* gtk_window = GTK_WINDOW(window->window_.get());
  gtk_window_set_title(gtk_window, std::string(kProductName).c_str());
  gtk_window_set_default_size(gtk_window, kWidth, kHeight);
  GdkGeometry limits{};
  limits.min_width = kMinWidth;
  limits.min_height = kMinHeight;
  // Only the minimum fields of limits are read, because the hint mask names nothing else.
  gtk_window_set_geometry_hints(gtk_window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (auto icon = load_icon(assets)) gtk_window_set_icon(gtk_window, icon.get());

  // WebKit accepts these three properties only while the view is constructed, so the context, the
  // content manager and the automation choice all have to be ready here.
  window->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", window->context_.get(),
                                               "user-content-manager", content.get(), "is-controlled-by-automation",
                                               options.automation ? TRUE : FALSE, nullptr));
  if (!window->view_) return Error{"Could not create the web view"};
  if (options.automation) {
    webkit_web_context_set_automation_allowed(window->context_.get(), TRUE);
    // Connected only for automation runs; an ordinary start leaves automation switched off in the
    // context.
    g_signal_connect(window->context_.get(), "automation-started", G_CALLBACK(on_automation_started), window->view_);
    trace("automation-allowed");
  }
  // The view did not exist when the bridge was installed. No page has been loaded yet, so no
  // message can arrive before this is set.
  window->bridge_answers_.view = window->view_;
  WebKitSettings* settings = webkit_web_view_get_settings(window->view_);
  webkit_settings_set_enable_webgl(settings, TRUE);
  if (trace_enabled()) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // The container takes over the new view's floating reference, so the view lives as long as the
  // window holds it.
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(window->view_));

  g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(gtk_window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(gtk_window, "unmap-event", G_CALLBACK(on_unmap), nullptr);
  g_signal_connect(gtk_window, "notify::visible", G_CALLBACK(on_visible), nullptr);
  g_signal_connect(window->view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(window->view_, "load-changed", G_CALLBACK(on_load_changed), window.get());
  g_signal_connect(window->view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(window->view_, "show-notification", G_CALLBACK(on_show_notification), window.get());
  // The callback keeps a plain pointer, since notifications_ belongs to the window it points to.
  // The result is null without a session bus, which on_show_notification() checks.
  window->notifications_ = DesktopNotifications::connect([raw = window.get()] { raw->notification_activated(); });

  // Loaded after the handlers are connected, so they also see the first page's events.
  webkit_web_view_load_uri(window->view_, start_uri().c_str());
  gtk_widget_show_all(window->window_.get());
  return window;
}

void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The signal also reports earlier stages of a load, when the elements the probes look for may
  // not be there yet.
  if (event != WEBKIT_LOAD_FINISHED) return;
  trace(std::string("page-loaded ") + webkit_web_view_get_uri(view));
  if (!trace_enabled()) return;
  trace_page_probes(view);
  click_traced_link(view);
}

gboolean MainWindow::on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->notifications_) window->notifications_->show(notification);
  return TRUE;  // shown by us or, without a session bus, by nobody
}

void MainWindow::notification_activated() {
  // The window comes up first, so the page handles the click while it is visible.
  show_and_focus();
  // The probe starts before the page has been told of the click, so it looks up to 50 times, 100
  // ms apart, and reports 'none' after about 5 seconds.
  if (!trace_enabled()) return;
  // Trace only: which worker the page shows once it has handled the click.
  trace_page_result(view_, "selected-worker", R"(
    for (let i = 0; i < 50; i++) {
      const shown = document.querySelector('.wp-details[data-worker]');
      if (shown) return shown.dataset.worker;
      await new Promise((r) => setTimeout(r, 100));
    }
    return 'none';)");
}

// Showing brings back a hidden window; presenting then raises one that was already open behind
// others.
void MainWindow::show_and_focus() {
  gtk_widget_show(window_.get());
  gtk_window_present(GTK_WINDOW(window_.get()));
}

// Only the widget is hidden: the view and its page stay loaded, so show_and_focus() brings them
// back as they were.
void MainWindow::hide() { gtk_widget_hide(window_.get()); }

void MainWindow::show_warning(const std::string& text) {
  // The text is passed through "%s" because the function expects a printf format, and a percent
  // sign in the sentence would otherwise be read as one.
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_.get()), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(kProductName).c_str());
  // The dialog is not waited for: the main loop goes on, and any response, including closing it,
  // destroys it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
  trace("warning-shown");
}

}  // namespace tellaro::platform
