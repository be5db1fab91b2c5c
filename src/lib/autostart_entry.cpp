/*
 * Builds the text of a desktop entry that starts the executable in the background at login. The
 * path passes through two levels of escaping, one for the Exec key's quoting and one for string
 * values in general.
 */
#include "autostart_entry.hpp"

#include <string_view>

#include "app_identity.hpp"

namespace tellaro {

namespace {

// The percent sign is absent because it needs doubling, not quotes; both branches below do that,
// as a single one would start a field code.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::string desktop_exec_argument(const std::string& argument) {
  std::string quoted;
  bool needs_quotes = argument.find_first_of(kReserved) != std::string::npos;
  if (needs_quotes) {
    // Inside quotes ", `, $ and \ take a backslash; the string-value level then
    // doubles every backslash again.
    quoted += '"';
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$') {
        quoted += "\\\\";
        quoted += c;
      } else if (c == '\\') {
        // One backslash becomes four: quoting makes it two, and the string-value level doubles
        // those.
        quoted += "\\\\\\\\";
      } else if (c == '\n') {
        // A raw line feed would end the Exec line, so it is written as a backslash and an n.
        quoted += "\\n";
      } else if (c == '%') {
        quoted += "%%";
      } else {
        quoted += c;
      }
    }
    quoted += '"';
    return quoted;
  }
  for (char c : argument) {
    if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted;
}

std::string autostart_desktop_entry(const std::filesystem::path& executable) {
  std::string entry = "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Name=" + std::string(kProductName) + "\n";
  entry += "Exec=" + desktop_exec_argument(executable.string()) + " " +
           std::string(kBackgroundArgument) + "\n";
  entry += "Terminal=false\n";
  entry += "Hidden=false\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

}  // namespace tellaro
