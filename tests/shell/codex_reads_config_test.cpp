// The file the installer writes, read back by the Codex CLI itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "codex_integration.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {
namespace fs = std::filesystem;

// Wraps text in double quotes and escapes only quotes and backslashes, so a"b becomes "a\"b".
// Other bytes pass through unchanged, which suits the UTF-8 folder names below but not control
// characters.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Returns what the shell command printed; its exit status is dropped. If popen fails the result is
// empty, and unique_ptr does not call pclose on a null pointer.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string output;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

class CodexReadsConfig : public testing::TestWithParam<const char*> {};

TEST_P(CodexReadsConfig, RegisteredServerHasTheShippedPaths) {
  ASSERT_TRUE(fs::exists(TELLARO_TEST_CODEX)) << "no Codex CLI at " << TELLARO_TEST_CODEX;
  // Kept out of /tmp, like every Codex home in our tests.
  test::TempDir temp(TELLARO_TEST_SCRATCH);
  test::FixedFolders folders;
  folders.profile = temp.path() / "home";
  folders.data = temp.path() / "home/.local/share";
  // The awkward folder name goes only into the resource path. The home paths in the shell command
  // stay free of it, so an apostrophe in the parameter cannot end their single quotes.
  folders.resources = temp.path() / GetParam();
  test::write_file(folders.resources / "node", "");
  test::write_file(folders.resources / "companion/quorvane-mcp.mjs", "");
  test::write_file(folders.resources / "integration/quorvane-manager/SKILL.md", "m\n");
  test::write_file(folders.resources / "integration/quorvane-task-router/SKILL.md", "r\n");
  // The installer meets a config that already holds a top-level key and a table, so its entry has
  // to parse alongside them.
  test::write_file(folders.profile / ".codex/config.toml", "model = \"o3\"\n[tui]\nanimations = false\n");

  ASSERT_TRUE(install_codex_integration(folders).ok());

  const std::string output = run("env -u RUST_BACKTRACE HOME='" + folders.profile.string() + "' CODEX_HOME='" +
                                 (folders.profile / ".codex").string() + "' '" + TELLARO_TEST_CODEX +
                                 "' mcp list --json 2>&1");
  EXPECT_NE(output.find("\"name\": \"quorvane_manager\""), std::string::npos) << output;
  EXPECT_NE(output.find("\"command\": " + json_string((folders.resources / "node").string())), std::string::npos)
      << output;
  EXPECT_NE(output.find(json_string((folders.resources / "companion/quorvane-mcp.mjs").string())),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\"startup_timeout_sec\": 30"), std::string::npos) << output;
}

// Apostrophes, backslashes and double quotes are the characters that end or alter TOML strings;
// the last name adds non-ASCII text.
INSTANTIATE_TEST_SUITE_P(InstallFolders, CodexReadsConfig,
                         testing::Values("app", "o'brien's apps", "back\\slash \"quoted\" app", "zoë's ☂ app"));

}  // namespace
}  // namespace tellaro
