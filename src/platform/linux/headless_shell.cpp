/*
 * Runs the shared start-up without a display and then a plain GLib loop until a stop signal.
 * HeadlessSteps passes the companion, watchdog and Codex steps on to CompanionServices, announce()
 * prints the address or the reason against it once the trust check settles, and on_signal() stops
 * the companion before it ends the loop.
 */
#include "headless_shell.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "glib_ptr.hpp"
#include "startup_sequence.hpp"

namespace tellaro::platform {

namespace {

// The window, tray and autostart steps report success without doing anything, so the start-up
// sequence goes on past them. The services are only referenced and have to outlive this object.
class HeadlessSteps final : public StartupSteps {
 public:
  explicit HeadlessSteps(CompanionServices& services) : services_(services) {}
  Status create_main_window() override { return success(); }
  Status install_codex_integration() override { return services_.install_codex_integration(); }
  Status start_companion() override { return services_.start_companion(); }
  Status start_watchdog() override { return services_.start_watchdog(); }
  Status create_tray() override { return success(); }
  Status register_autostart() override { return success(); }
  Status hide_main_window() override { return success(); }

 private:
  CompanionServices& services_;
};

struct QuitContext {
  CompanionServices* services;
  GMainLoop* loop;
};

gboolean on_signal(gpointer data) {
  auto* context = static_cast<QuitContext*>(data);
  context->services->stop_companion_for_quit();
  g_main_loop_quit(context->loop);
  // The source stays registered, so its id is still valid when the GSourceId in run_headless()
  // removes it.
  return G_SOURCE_CONTINUE;
}

// The address carries the app's secret, as notebook servers do: it goes to the
// terminal of the user who started us, into no log, and only once the
// listener proved to be our companion.
void announce(CompanionServices& services, CompanionVerdict verdict) {
  const Endpoint& endpoint = services.endpoint();
  if (verdict == CompanionVerdict::kOurs) {
    std::printf("Tellaro is running without a display. Open http://%s:%u/?token=%s in a browser to use the office.\n",
                endpoint.host.c_str(), static_cast<unsigned>(endpoint.port),
                services.trusted_local_api_token().c_str());
  } else {
    std::printf("Tellaro is running without a display, but the office cannot be opened: %s\n",
                untrusted_companion_sentence(verdict, endpoint).c_str());
  }
  // Into a pipe or file, stdout is buffered in full; without the flush the line would appear only
  // when the process ends.
  std::fflush(stdout);
}

}  // namespace

int run_headless(std::shared_ptr<CompanionServices> services) {
  HeadlessSteps steps(*services);
  // Start-up finishes before the loop exists, so a failure simply returns 1 here.
  if (auto started = run_headless_startup(steps); !started) {
    std::fprintf(stderr, "%s\n", fatal_startup_message(started.error()).c_str());
    return 1;
  }

  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                 &g_main_loop_unref);
  QuitContext context{services.get(), loop.get()};
  // Declared after loop and context, so the three sources are removed before the objects their
  // handler uses are destroyed.
  GSourceId interrupt(g_unix_signal_add(SIGINT, on_signal, &context));
  GSourceId terminate(g_unix_signal_add(SIGTERM, on_signal, &context));
  GSourceId hang_up(g_unix_signal_add(SIGHUP, on_signal, &context));
  // The checking thread prints at once; stdout is written by nothing else meanwhile.
  services->trust().when_settled([services](CompanionVerdict verdict) { announce(*services, verdict); });
  g_main_loop_run(loop.get());
  return 0;
}

}  // namespace tellaro::platform
