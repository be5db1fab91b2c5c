// Kept apart: Xlib's macros (Status, None, ...) clash with the shell's names.
#include "display_loss.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include "trace.hpp"

namespace tellaro::platform {

namespace {

std::function<void()>& last_words_slot() {
  static std::function<void()> slot;
  return slot;
}

int on_io_error(Display*) {
  trace("display-lost");
  if (auto& last_words = last_words_slot()) last_words();
  _exit(0);
}

}  // namespace

void on_display_loss(std::function<void()> last_words) {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
  last_words_slot() = std::move(last_words);
  XSetIOErrorHandler(on_io_error);
}

}  // namespace tellaro::platform
