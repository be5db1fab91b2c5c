/*
 * Maps a path's extension to a content type through a small table searched in order, with
 * application/octet-stream for whatever is not listed.
 */
#include "content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace tellaro {

namespace {

// Keys must be lower case and without the dot, because the lookup lowers the extension before
// comparing. The array's size has to be raised along with a new entry.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"wasm", "application/wasm"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"glb", "model/gltf-binary"},
    {"gltf", "model/gltf+json"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // Cutting to the last segment first keeps a dot in a folder name from counting: "/v1.2/readme"
  // has no extension.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Only the part after the last dot counts, so "app.min.JS" is looked up as "js". A trailing dot
  // leaves an empty extension, which matches no entry.
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return "application/octet-stream";
}

}  // namespace tellaro
