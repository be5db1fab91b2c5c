#pragma once
// The office view's documents, compiled into the executable as Brotli bytes.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tellaro {

struct EmbeddedAsset {
  std::string_view path;    // absolute, beginning with "/"
  std::string_view brotli;  // the file's bytes, Brotli-compressed
};

// The table generated from the office view's build output.
std::span<const EmbeddedAsset> embedded_assets();

struct ServedAsset {
  std::string path;  // the table entry that answered the request
  std::string content_type;
  std::string body;
};

class AssetServer {
 public:
  explicit AssetServer(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // The entry for the path. A navigation (a path whose last segment has no
  // file extension) falls back to path + ".html", path + "/index.html", then
  // "/index.html"; a missing file (/assets/gone.js) has no entry.
  const EmbeddedAsset* resolve(std::string_view path) const;

  // The resolved entry decoded; nothing when there is none or it cannot be decoded.
  std::optional<ServedAsset> serve(std::string_view path) const;
  static std::optional<ServedAsset> decode(const EmbeddedAsset& asset);

  const EmbeddedAsset* find(std::string_view path) const;

 private:
  std::span<const EmbeddedAsset> assets_;
};

std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace tellaro
