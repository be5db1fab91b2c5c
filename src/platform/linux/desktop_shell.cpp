/*
 * Runs the app with a window and a tray on the GTK main loop. run() queues start-up as a loop
 * task, and the StartupSteps overrides then create the window, companion, watchdog and tray from
 * inside the loop. Attention counts flow from the page to the tray, while trust verdicts from the
 * services pass through run_on_main_loop() before they reach the page or a warning. Both quit
 * paths share quitting_, so the companion is stopped once, whichever comes first.
 */
#include "desktop_shell.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>

#include "autostart.hpp"
#include "display_loss.hpp"
#include "trace.hpp"
#include "xdg_folders.hpp"

namespace tellaro::platform {
namespace fs = std::filesystem;

namespace {

constexpr const char* kIconName = "tellaro";

// The tray host loads the icon from a file, so the embedded logo is written out.
fs::path write_tray_icon(const fs::path& runtime_dir, const AssetServer& assets) {
  fs::path folder = runtime_dir / "tellaro-icons";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The file is named after the icon, tellaro.png, because create_tray() gives the tray this
  // folder and that name. The folder is returned whether or not the icon could be written.
  if (auto icon = assets.serve("/brand/brimwick-logo-transparent.png"); icon && !ec) {
    std::ofstream(folder / (std::string(kIconName) + ".png"), std::ios::binary | std::ios::trunc)
        << icon->body;
  }
  return folder;
}

// The trust verdict may settle on the checking thread; GTK and the web view are the main loop's.
void run_on_main_loop(std::function<void()> task) {
  // g_idle_add_full() may be called from another thread. The task moves to the heap, runs once,
  // and is deleted by the destroy notify, which GLib also calls if the source is removed before it
  // ran.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// g_unix_signal_add() calls this from the main loop and not in signal context, so quit() may do
// ordinary work such as locking and allocating.
gboolean on_stop_signal(gpointer self) {
  static_cast<DesktopShell*>(self)->quit();
  // Keeps the source registered, so the id held in stop_signals_ stays valid until its GSourceId
  // removes it.
  return G_SOURCE_CONTINUE;
}

}  // namespace

DesktopShell::DesktopShell(std::shared_ptr<CompanionServices> services, fs::path runtime_dir)
    : services_(std::move(services)), runtime_dir_(std::move(runtime_dir)), assets_(embedded_assets()) {}

int DesktopShell::run(bool background, bool automation) {
  background_ = background;
  automation_ = automation;
  // A logout, a closed terminal or Ctrl+C end the shell the way Quit does.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    stop_signals_.emplace_back(g_unix_signal_add(signal_number, on_stop_signal, this));
  }
  on_display_loss([this] { quit_without_event_loop(); });
  // Queued before gtk_main() so that start-up runs as one of the loop's first tasks.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<DesktopShell*>(self);
        if (auto started = run_startup(*shell, shell->background_); !started) {
          std::fprintf(stderr, "%s\n", fatal_startup_message(started.error()).c_str());
          // Leaves from inside the callback, so run() itself returns only after the loop ended,
          // and then with 0.
          std::exit(1);
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  trace("event-loop-ended");
  return 0;
}

void DesktopShell::on_second_start() {
  // A second start that arrives before the window exists does nothing.
  if (window_) window_->show_and_focus();
}

Status DesktopShell::create_main_window() {
  MainWindowOptions options{assets_, {}, {}, automation_};
  options.attention_changed = [this](int working, int waiting) {
    attention_ = {working, waiting};
    if (tray_) tray_->set_attention(working, waiting);
  };
  // The page's request stays open until the trust check settles; it then gets the secret, or no
  // secret and the sentence saying why. The lambda holds the services by shared pointer, so they
  // live until the answer is given.
  options.request_local_api_token = [services = services_](BridgeAnswers::TokenAnswer answer) {
    services->trust().when_settled([services, answer = std::move(answer)](CompanionVerdict verdict) {
      std::optional<std::string> secret;
      if (verdict == CompanionVerdict::kOurs) secret = services->trusted_local_api_token();
      run_on_main_loop([answer, secret, why = untrusted_companion_sentence(verdict, services->endpoint())] {
        answer(secret, why);
      });
    });
  };
  auto window = MainWindow::create(std::move(options));
  if (!window) return window.error();
  window_ = std::move(window.value());
  return success();
}

Status DesktopShell::install_codex_integration() { return services_->install_codex_integration(); }

Status DesktopShell::start_companion() {
  if (auto started = services_->start_companion(); !started) return started;
  // Printed on standard error too, which a user of the desktop rarely sees.
  services_->trust().when_settled([this](CompanionVerdict verdict) {
    // Only a stranger on the port raises the dialog. window_ is tested when the queued task runs,
    // not when the verdict arrives.
    if (verdict != CompanionVerdict::kStranger) return;
    run_on_main_loop([this, text = untrusted_companion_sentence(verdict, services_->endpoint())] {
      if (window_) window_->show_warning(text);
    });
  });
  return success();
}

Status DesktopShell::start_watchdog() { return services_->start_watchdog(); }

Status DesktopShell::create_tray() {
  fs::path icon_dir = write_tray_icon(runtime_dir_, assets_);
  auto tray = Tray::create(icon_dir, kIconName, [this](const std::string& id) { on_menu(id); });
  if (!tray) return tray.error();
  tray_ = std::move(tray.value());
  // The page may have reported before the tray existed.
  tray_->set_attention(attention_.first, attention_.second);
  return success();
}

Status DesktopShell::register_autostart() {
  auto config = user_config_dir();
  if (!config) return config.error();
  auto exe = executable_path();
  if (!exe) return exe.error();
  // The qualifier picks the free function; unqualified, the name would find this method, which
  // hides it.
  return platform::register_autostart(config.value(), exe.value());
}

Status DesktopShell::hide_main_window() {
  if (window_) window_->hide();
  return success();
}

// Called by the tray with the id of the chosen entry; ids other than these two are ignored.
void DesktopShell::on_menu(const std::string& entry_id) {
  if (entry_id == "open") {
    if (window_) window_->show_and_focus();
  } else if (entry_id == "quit") {
    quit();
  }
}

void DesktopShell::quit() {
  if (quitting_) return;
  // Set before the companion is stopped, so a second signal or menu click returns at once.
  quitting_ = true;
  trace("quit-started");
  services_->stop_companion_for_quit();
  trace("companion-stopped");
  // Comes last, so the companion is already stopped when run() returns.
  gtk_main_quit();
}

// Called from Xlib's I/O error handler, which exits the process right afterwards, so no loop is
// told to end.
void DesktopShell::quit_without_event_loop() {
  if (quitting_) return;
  quitting_ = true;
  services_->stop_companion_for_quit();
  trace("companion-stopped");
}

}  // namespace tellaro::platform
