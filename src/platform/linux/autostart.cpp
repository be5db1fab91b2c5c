/*
 * Writes the desktop entry that starts the program at login, replacing the contents of an earlier
 * one.
 */
#include "autostart.hpp"

#include <fstream>
#include <system_error>

#include "app_identity.hpp"
#include "autostart_entry.hpp"

namespace tellaro::platform {
namespace fs = std::filesystem;

Status register_autostart(const fs::path& config_dir, const fs::path& executable) {
  std::error_code ec;
  fs::path folder = config_dir / "autostart";
  // A folder that already exists is not an error here.
  fs::create_directories(folder, ec);
  if (ec) return Error{"Could not create " + folder.string() + ": " + ec.message()};
  fs::path file = folder / (std::string(kProductName) + ".desktop");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << autostart_desktop_entry(executable);
  // Flushing first brings buffered write errors to light; the check below also catches a failed
  // open.
  out.flush();
  if (!out) return Error{"Could not write " + file.string()};
  return success();
}

}  // namespace tellaro::platform
