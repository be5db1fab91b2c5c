#pragma once
// Helpers shared by the shell's tests: temporary folders, fixed known folders,
// local TCP listeners with chosen behaviour, and polling.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "known_folders.hpp"

namespace tellaro::test {

class TempDir {
 public:
  // A fresh folder under `base` (the system's temporary folder by default).
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class FixedFolders final : public KnownFolders {
 public:
  std::filesystem::path profile;
  std::filesystem::path data;
  std::filesystem::path resources;

  Result<std::filesystem::path> profile_dir() const override { return profile; }
  Result<std::filesystem::path> user_data_dir() const override { return data; }
  Result<std::filesystem::path> resource_dir() const override { return resources; }
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t free_port();

// Listens on 127.0.0.1 and serves each accepted connection on its own thread
// until stopped. Behaviours decide what happens to a connection.
class LocalListener {
 public:
  using Behaviour = std::function<void(int client_fd, const std::atomic<bool>& stopping)>;
  explicit LocalListener(Behaviour behaviour, std::uint16_t port = 0);
  ~LocalListener();
  std::uint16_t port() const { return port_; }

  // Keep the connection open without reading or answering until stopped.
  static Behaviour silent();
  // Read everything the client sends into `received`, then answer `reply` and close.
  static Behaviour record_and_reply(std::string* received, std::string reply);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  Behaviour behaviour_;
};

// While alive, the calling thread obeys file permission bits even as root: the
// capabilities that override them leave its effective set and come back on
// destruction. Permission tests so run on a CI machine that works as root.
class FilePermissionsEnforced {
 public:
  FilePermissionsEnforced();
  ~FilePermissionsEnforced();
  FilePermissionsEnforced(const FilePermissionsEnforced&) = delete;
  FilePermissionsEnforced& operator=(const FilePermissionsEnforced&) = delete;

 private:
  std::uint32_t saved_effective_ = 0;
};

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(20));

}  // namespace tellaro::test
