/*
 * Answers a request path with a decoded document. serve() has resolve() pick a table entry, then
 * decode() decompresses its bytes and adds a content type. The table is only read and no decoded
 * body is kept, so each request decompresses its document again.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>

#include <array>
#include <cstdint>

#include "content_type.hpp"

namespace tellaro {

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::size_t available_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::array<std::uint8_t, 64 * 1024> chunk;
  BrotliDecoderResult result;
  // The whole input is supplied up front, so only a full chunk repeats the loop. Truncated data
  // makes the decoder ask for more input, which ends the loop and returns nothing.
  do {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

const EmbeddedAsset* AssetServer::find(std::string_view path) const {
  for (const EmbeddedAsset& asset : assets_) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

namespace {

bool names_a_file(std::string_view path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is the last segment.
  const std::string_view last = path.substr(path.rfind('/') + 1);
  const auto dot = last.rfind('.');
  // A leading dot alone is no extension: "/.hidden" is treated as a navigation.
  return dot != std::string_view::npos && dot > 0;
}

}  // namespace

const EmbeddedAsset* AssetServer::resolve(std::string_view path) const {
  const std::string requested(path);
  if (const EmbeddedAsset* asset = find(requested)) return asset;
  if (names_a_file(requested)) return nullptr;
  const EmbeddedAsset* asset = find(requested + ".html");
  // For "/" the tries are "/.html", "//index.html" and finally "/index.html".
  if (!asset) asset = find(requested + "/index.html");
  if (!asset) asset = find("/index.html");
  return asset;
}

std::optional<ServedAsset> AssetServer::decode(const EmbeddedAsset& asset) {
  auto body = brotli_decompress(asset.brotli);
  if (!body) return std::nullopt;
  // The type comes from the entry's path, not the requested one, so "/help" answered by
  // "/help.html" is still text/html.
  return ServedAsset{std::string(asset.path), std::string(content_type_for(asset.path)),
                     std::move(*body)};
}

std::optional<ServedAsset> AssetServer::serve(std::string_view path) const {
  const EmbeddedAsset* asset = resolve(path);
  if (!asset) return std::nullopt;
  return decode(*asset);
}

}  // namespace tellaro
