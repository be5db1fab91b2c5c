#pragma once
#include <filesystem>
#include <string>

namespace tellaro {

// The login-start entry: runs this executable with "--background".
std::string autostart_desktop_entry(const std::filesystem::path& executable);

// The executable as one argument of a desktop entry's Exec key, quoted and
// escaped only when it needs to be.
std::string desktop_exec_argument(const std::string& argument);

}  // namespace tellaro
