// Composition root of the desktop shell.
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_identity.hpp"
#include "companion_services.hpp"
#include "desktop_shell.hpp"
#include "headless_shell.hpp"
#include "single_instance.hpp"
#include "startup_sequence.hpp"
#include "xdg_folders.hpp"

using namespace tellaro;

namespace {

[[noreturn]] void fail_startup(const Error& error) {
  std::fprintf(stderr, "%s\n", fatal_startup_message(error).c_str());
  std::exit(1);
}

// The product always talks to 127.0.0.1:8787. Tests move the shell and the
// companion it starts (which reads the same variable) to a free port.
Endpoint companion_endpoint() {
  Endpoint endpoint;
  if (const char* port = std::getenv("QUORVANE_COMPANION_PORT")) {
    char* end = nullptr;
    long value = std::strtol(port, &end, 10);
    if (end != port && *end == '\0' && value > 0 && value < 65536) {
      endpoint.port = static_cast<std::uint16_t>(value);
    }
  }
  return endpoint;
}

std::string current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // A closed terminal or pipe on standard output must not end the shell; the
  // companion gets the default disposition back when it is spawned.
  std::signal(SIGPIPE, SIG_IGN);

  auto runtime_dir = platform::user_runtime_dir();
  if (!runtime_dir) fail_startup(runtime_dir.error());
  auto guard = platform::SingleInstance::claim(runtime_dir.value(), std::string(kAppIdentifier),
                                            HandoverMessage{current_directory(), arguments});
  if (!guard) fail_startup(guard.error());
  if (!guard.value()) return 0;  // handed over to the running instance

  auto services = std::make_shared<platform::CompanionServices>(companion_endpoint());

  g_set_prgname("tellaro");
  g_set_application_name(std::string(kProductName).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    guard.value()->listen([](const HandoverMessage&) {});
    return platform::run_headless(services);
  }

  platform::DesktopShell shell(services, runtime_dir.value());
  guard.value()->listen([&shell](const HandoverMessage&) { shell.on_second_start(); });
  return shell.run(is_background_start(arguments),
                   is_automation_start(arguments, std::getenv(std::string(kAutomationRigVariable).c_str())));
}
