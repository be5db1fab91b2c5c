/*
 * Tests how AssetServer maps request paths to Brotli-compressed entries and unpacks them, and how
 * content types follow from paths. Most tests use small tables compressed on the spot, so expected
 * bodies are known exactly. The EmbeddedOfficeView tests instead take the table built into the
 * program and compare it with the office build folder, so that folder and the table must come from
 * the same build.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset_table.hpp"
#include "content_type.hpp"

namespace tellaro {
namespace {

std::string compress(const std::string& text, int quality = BROTLI_DEFAULT_QUALITY) {
  // The buffer starts at the worst-case size plus a little slack. The encoder reads size as the
  // capacity and overwrites it with the bytes written, and the resize below cuts off the rest.
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table shaped like the office view's build output.
class AssetTable : public testing::Test {
 protected:
  AssetTable()
      : blobs_{compress("<!doctype html><title>office</title>"), compress("console.log('main')"),
               compress("body{}"), compress("<p>docs</p>"), compress("<p>guide</p>"),
               compress(std::string("\x89PNG\r\n\x1a\n", 8))},
        table_{{{"/index.html", blobs_[0]},
                {"/assets/index-AbC123.js", blobs_[1]},
                {"/assets/index-XyZ789.css", blobs_[2]},
                {"/docs.html", blobs_[3]},
                {"/guide/index.html", blobs_[4]},
                {"/brand/brimwick-logo-transparent.png", blobs_[5]}}} {}

  // Must stay declared before table_, because members are initialised in declaration order and the
  // table's entries are built from these strings.
  std::array<std::string, 6> blobs_;
  std::array<EmbeddedAsset, 6> table_;
};

struct ServeCase {
  const char* name;
  // Makes a failing case print its name instead of a dump of the struct's bytes.
  friend void PrintTo(const ServeCase& c, std::ostream* os) { *os << c.name; }
  const char* request;
  const char* served_entry;
  const char* content_type;
};

class AssetTableServe : public AssetTable, public testing::WithParamInterface<ServeCase> {};

TEST_P(AssetTableServe, AnswersFromTheTableWithFallbacks) {
  AssetServer server(table_);
  auto served = server.serve(GetParam().request);
  // Stops here on an empty result, since the lines below dereference it.
  ASSERT_TRUE(served);
  EXPECT_EQ(served->path, GetParam().served_entry);
  EXPECT_EQ(served->content_type, GetParam().content_type);
  // Looks up the expected entry by its exact path and unpacks it separately, so the body is
  // checked against the right file and not just against the reported path.
  auto expected = brotli_decompress(server.find(GetParam().served_entry)->brotli);
  EXPECT_EQ(served->body, *expected);
}

// The first four requests match an entry exactly. "/docs" finds nothing under its own name and
// gets "/docs.html", and "/guide" gets "/guide/index.html". "/office/workers/alex" matches none of
// these forms and gets the main page. In "/v1.2/notes" the dot is in a folder, not in the last
// segment, so it still counts as a route. The case names become part of the test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetTableServe,
    testing::Values(
        ServeCase{"page", "/index.html", "/index.html", "text/html"},
        ServeCase{"script", "/assets/index-AbC123.js", "/assets/index-AbC123.js", "text/javascript"},
        ServeCase{"style_sheet", "/assets/index-XyZ789.css", "/assets/index-XyZ789.css", "text/css"},
        ServeCase{"logo", "/brand/brimwick-logo-transparent.png", "/brand/brimwick-logo-transparent.png",
                  "image/png"},
        ServeCase{"html_suffix_fallback", "/docs", "/docs.html", "text/html"},
        ServeCase{"folder_index_fallback", "/guide", "/guide/index.html", "text/html"},
        ServeCase{"client_side_route_gets_index", "/office/workers/alex", "/index.html", "text/html"},
        ServeCase{"root_gets_index", "/", "/index.html", "text/html"},
        ServeCase{"dotted_folder_route_gets_index", "/v1.2/notes", "/index.html", "text/html"}),
    [](const testing::TestParamInfo<ServeCase>& info) { return info.param.name; });

// A path naming a file is answered only by that file: a missing script must be
// a 404, not the page (which a browser would try to run as the script).
TEST_F(AssetTable, MissingFilesHaveNoEntry) {
  AssetServer server(table_);
  // The last segment of each path has an extension, which rules out the index fallback. Two of
  // them extend a real entry, "/assets/index-AbC123.js.map" and "/docs.html/extra.css", so
  // matching only the start of a path would wrongly succeed.
  for (const char* path : {"/assets/gone.js", "/assets/index-AbC123.js.map", "/brand/missing.png",
                           "/favicon.ico", "/docs.html/extra.css"}) {
    EXPECT_EQ(server.resolve(path), nullptr) << path;
    EXPECT_FALSE(server.serve(path)) << path;
  }
}

TEST_F(AssetTable, DecompressesTheWholeFile) {
  AssetServer server(table_);
  EXPECT_EQ(server.serve("/assets/index-AbC123.js")->body, "console.log('main')");
  // The PNG signature is eight bytes and includes line-ending characters, so any text conversion
  // would change it.
  EXPECT_EQ(server.serve("/brand/brimwick-logo-transparent.png")->body.size(), 8u);
}

TEST(AssetTableFailures, NothingWithoutIndexOrWithCorruptBytes) {
  const std::string script = compress("x");
  // Both servers share this array. The first sees only "/a.js", so a route has no index to fall
  // back to while the script is still served. The second also sees the index, whose bytes are not
  // Brotli data.
  const std::array<EmbeddedAsset, 2> no_index{{{"/a.js", script}, {"/index.html", "not brotli at all"}}};
  AssetServer server(std::span<const EmbeddedAsset>(no_index).first(1));
  EXPECT_FALSE(server.serve("/missing"));
  EXPECT_TRUE(server.serve("/a.js"));

  AssetServer corrupt(no_index);
  // The entry exists here, so the empty result comes from the failed decompression and not from
  // the lookup.
  EXPECT_FALSE(corrupt.serve("/index.html"));
}

TEST(AssetTableFailures, LargeFileSpanningManyDecoderChunks) {
  std::string big;
  // Gives about 486 KB of text. The largest product, 49999 * 7919 = 395942081, still fits in an
  // int.
  for (int i = 0; i < 50000; ++i) big += std::to_string(i * 7919) + ",";
  const std::string blob = compress(big, 1);
  const std::array<EmbeddedAsset, 1> table{{{"/index.html", blob}}};
  EXPECT_EQ(AssetServer(table).serve("/index.html")->body, big);
}

// The table is generated, so it must hold exactly the build output, byte for byte.
TEST(EmbeddedOfficeView, TableMatchesTheOfficeBuildOutput) {
  namespace fs = std::filesystem;
  const fs::path dist = TELLARO_TEST_OFFICE_DIST;
  AssetServer server(embedded_assets());
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Table paths start with a slash and use forward slashes, which generic_string gives on each
    // platform.
    const std::string path = "/" + fs::relative(entry.path(), dist).generic_string();
    const EmbeddedAsset* asset = server.find(path);
    // Must be an ASSERT, because the entry is dereferenced below.
    ASSERT_NE(asset, nullptr) << path << " is missing from the table (office view built but not the shell?)";
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed decompression gives an empty result, which never equals the bytes, so it fails here
    // too, even for an empty file.
    EXPECT_EQ(brotli_decompress(asset->brotli), bytes) << path;
  }
  // The loop proves that each built file is in the table. Equal counts then rule out extra
  // entries, such as files left from an earlier build.
  EXPECT_EQ(embedded_assets().size(), files);
}

TEST(EmbeddedOfficeView, GeneratedTableHoldsTheBuiltPage) {
  AssetServer server(embedded_assets());
  auto page = server.serve("/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<div id=\"app\"></div>"), std::string::npos);
  // Unpacks each entry, so a single damaged one is reported by its path.
  for (const EmbeddedAsset& asset : embedded_assets()) {
    EXPECT_EQ(asset.path.front(), '/');
    EXPECT_TRUE(brotli_decompress(asset.brotli)) << asset.path;
  }
  EXPECT_TRUE(server.find("/brand/brimwick-logo-transparent.png"));
}

struct TypeCase {
  const char* path;
  const char* type;
};

TEST(ContentType, FollowsTheExtension) {
  // "/a/b.JS" shows that case is ignored. "/dir.d/file" has its dot in the folder name, so it
  // counts as having no extension and gets the generic type, as an unknown extension does.
  const TypeCase cases[] = {
      {"/index.html", "text/html"},        {"/a/b.JS", "text/javascript"},     {"/m.mjs", "text/javascript"},
      {"/s.css", "text/css"},              {"/d.json", "application/json"},    {"/e.wasm", "application/wasm"},
      {"/i.png", "image/png"},             {"/i.jpeg", "image/jpeg"},          {"/i.webp", "image/webp"},
      {"/i.svg", "image/svg+xml"},         {"/m.glb", "model/gltf-binary"},    {"/m.gltf", "model/gltf+json"},
      {"/f.woff2", "font/woff2"},          {"/x.unknown", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"}, {"/dir.d/file", "application/octet-stream"},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace tellaro
