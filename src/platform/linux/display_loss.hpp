#pragma once
#include <functional>

namespace tellaro::platform {

// When the connection to the X display is lost (the session ended, the server
// died), Xlib ends the process right after telling us; `last_words` runs
// first, then the process exits with code 0. Nothing happens on other displays,
// whose loss ends the process without a word: the companion then sees its
// lifeline close. Call once, after the display is open.
void on_display_loss(std::function<void()> last_words);

}  // namespace tellaro::platform
