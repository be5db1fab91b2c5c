#pragma once
// One running instance per user: an flock on a lock file decides who runs;
// later starts pass their command line over a Unix socket and exit.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "glib_ptr.hpp"
#include "handover_message.hpp"
#include "result.hpp"
#include "unique_fd.hpp"

namespace tellaro::platform {

class SingleInstance {
 public:
  using HandoverHandler = std::function<void(const HandoverMessage&)>;

  // Null instance when another process holds the guard: the message was then
  // handed to it (as far as it could be) and this process should exit.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& runtime_dir,
                                                       const std::string& key,
                                                       const HandoverMessage& message);

  // Delivers hand-overs on the default GLib main context.
  void listen(HandoverHandler handler);

 private:
  SingleInstance(UniqueFd lock, UniqueFd listener) : lock_(std::move(lock)), listener_(std::move(listener)) {}
  static gboolean on_connection(gint fd, GIOCondition condition, gpointer self);

  UniqueFd lock_;
  UniqueFd listener_;
  HandoverHandler handler_;
  GSourceId watch_;
};

}  // namespace tellaro::platform
