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

// Writes text as a JSON string for comparison with the CLI's output. Only quotes and backslashes
// are escaped, so back\slash becomes back\\slash, and UTF-8 bytes pass through as they are.
// Control characters are not handled, so the folder names must not contain any.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Runs a shell command and returns what it prints. The exit status is dropped, so callers judge by
// the text alone; if popen fails the result is empty and their searches fail. The unique_ptr calls
// pclose only for a pipe that was opened.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string output;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

// The parameter is the name of the folder the program is installed in, which ends up in both
// registered paths.
class CodexReadsConfig : public testing::TestWithParam<const char*> {};

TEST_P(CodexReadsConfig, RegisteredServerHasTheShippedPaths) {
  // Without the CLI the test fails rather than being skipped.
  ASSERT_TRUE(fs::exists(TELLARO_TEST_CODEX)) << "no Codex CLI at " << TELLARO_TEST_CODEX;
  // Kept out of /tmp, like every Codex home in our tests.
  test::TempDir temp(TELLARO_TEST_SCRATCH);
  test::FixedFolders folders;
  folders.profile = temp.path() / "home";
  folders.data = temp.path() / "home/.local/share";
  folders.resources = temp.path() / GetParam();
  test::write_file(folders.resources / "node", "");
  test::write_file(folders.resources / "companion/quorvane-mcp.mjs", "");
  test::write_file(folders.resources / "integration/quorvane-manager/SKILL.md", "m\n");
  test::write_file(folders.resources / "integration/quorvane-task-router/SKILL.md", "r\n");
  // The user's file ends inside a [tui] table, so the CLI also has to read our block correctly
  // after a foreign table.
  test::write_file(folders.profile / ".codex/config.toml", "model = \"o3\"\n[tui]\nanimations = false\n");

  ASSERT_TRUE(install_codex_integration(folders).ok());

  // HOME and CODEX_HOME point into the temporary folder, so the settings of whoever runs the tests
  // play no part. The single quotes hold because these paths use the fixed name home, not the
  // parameter. Errors go to the same output and so appear in the failure message.
  const std::string output = run("env -u RUST_BACKTRACE HOME='" + folders.profile.string() + "' CODEX_HOME='" +
                                 (folders.profile / ".codex").string() + "' '" + TELLARO_TEST_CODEX +
                                 "' mcp list --json 2>&1");
  EXPECT_NE(output.find("\"name\": \"quorvane_manager\""), std::string::npos) << output;
  EXPECT_NE(output.find("\"command\": " + json_string((folders.resources / "node").string())), std::string::npos)
      << output;
  // Only the string is searched for, without its key, so the layout of the args array does not
  // matter.
  EXPECT_NE(output.find(json_string((folders.resources / "companion/quorvane-mcp.mjs").string())),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\"startup_timeout_sec\": 30"), std::string::npos) << output;
}

// The names carry characters that string formats treat specially: a single quote ends a TOML
// literal string, a backslash or double quote needs an escape in a basic string, and the last name
// has multi-byte UTF-8.
INSTANTIATE_TEST_SUITE_P(InstallFolders, CodexReadsConfig,
                         testing::Values("app", "o'brien's apps", "back\\slash \"quoted\" app", "zoë's ☂ app"));

}  // namespace
}  // namespace tellaro

namespace tellaro {
namespace {

// An office entry the user wrote in another TOML form is recognised and
// replaced, so the file stays loadable: Codex lists exactly our server, with
// the user's other servers kept.
struct FormCase {
  // The test compares this name with table_with_a_sub_table, so renaming that case would switch
  // off its extra check.
  const char* name;
  const char* before;
  friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
};

class CodexReadsConfigForms : public testing::TestWithParam<FormCase> {};

TEST_P(CodexReadsConfigForms, OfficeEntryInAnyFormIsReplacedAndTheFileStaysLoadable) {
  ASSERT_TRUE(fs::exists(TELLARO_TEST_CODEX)) << "no Codex CLI at " << TELLARO_TEST_CODEX;
  test::TempDir temp(TELLARO_TEST_SCRATCH);
  test::FixedFolders folders;
  folders.profile = temp.path() / "home";
  folders.data = temp.path() / "home/.local/share";
  folders.resources = temp.path() / "app";
  test::write_file(folders.resources / "node", "");
  test::write_file(folders.resources / "companion/quorvane-mcp.mjs", "");
  test::write_file(folders.resources / "integration/quorvane-manager/SKILL.md", "m\n");
  test::write_file(folders.resources / "integration/quorvane-task-router/SKILL.md", "r\n");
  test::write_file(folders.profile / ".codex/config.toml", GetParam().before);

  auto report = install_codex_integration(folders);
  ASSERT_TRUE(report.ok()) << report.error().message;
  // The optional is dereferenced only when the assertion fails, which is exactly when it holds a
  // message.
  ASSERT_FALSE(report.value().config_left_unchanged) << *report.value().config_left_unchanged;
  const std::string written = test::read_file(folders.profile / ".codex/config.toml");
  // Every starting text contains /old/node, so finding it now would mean that a piece of the old
  // entry survived.
  EXPECT_EQ(written.find("/old/node"), std::string::npos) << written;

  const std::string output = run("env -u RUST_BACKTRACE HOME='" + folders.profile.string() + "' CODEX_HOME='" +
                                 (folders.profile / ".codex").string() + "' '" + TELLARO_TEST_CODEX +
                                 "' mcp list --json 2>&1");
  EXPECT_NE(output.find("\"name\": \"quorvane_manager\""), std::string::npos) << output << written;
  EXPECT_NE(output.find("\"command\": " + json_string((folders.resources / "node").string())), std::string::npos)
      << output << written;
  // Each case also defines a docs server, which must come through whichever TOML form it was
  // written in.
  EXPECT_NE(output.find("\"name\": \"docs\""), std::string::npos) << output << written;
  // Only this case has an env table, so the value A = "1" is expected nowhere else.
  if (std::string(GetParam().name) == "table_with_a_sub_table") {
    EXPECT_NE(output.find("\"A\": \"1\""), std::string::npos) << output << written;
  }

  // The next start finds its own block and writes the same file.
  ASSERT_TRUE(install_codex_integration(folders).ok());
  EXPECT_EQ(test::read_file(folders.profile / ".codex/config.toml"), written);
}

// Each text must define quorvane_manager with /old/node as its command and a second server called
// docs, since the test checks both. In dotted_keys_at_the_top the args array runs over three
// lines, so dropping just the line with the key would leave broken TOML behind.
INSTANTIATE_TEST_SUITE_P(
    Forms, CodexReadsConfigForms,
    testing::Values(
        FormCase{"inline_with_another_server",
                 "model = \"o3\"\nmcp_servers = { quorvane_manager = { command = \"/old/node\", args = [\"x\"] }, docs = { command = \"docs-mcp\" } }\n"},
        FormCase{"dotted_keys_at_the_top",
                 "mcp_servers.quorvane_manager.command = \"/old/node\"\nmcp_servers.quorvane_manager.args = [\n  \"x\",\n]\n"
                 "mcp_servers.docs.command = \"docs-mcp\"\n[tui]\nanimations = false\n"},
        FormCase{"dotted_keys_under_the_servers_table",
                 "[mcp_servers]\nquorvane_manager.command = \"/old/node\"\ndocs = { command = \"docs-mcp\" }\n"},
        FormCase{"quoted_dotted_keys",
                 "mcp_servers . \"quorvane_manager\" . command = \"/old/node\"\n[mcp_servers.docs]\ncommand = \"docs-mcp\"\n"},
        // The user's own sub-table of the entry (its environment) stays with the new entry.
        FormCase{"table_with_a_sub_table",
                 "[mcp_servers.quorvane_manager]\ncommand = \"/old/node\"\n[mcp_servers.quorvane_manager.env]\nA = \"1\"\n"
                 "[mcp_servers.docs]\ncommand = \"docs-mcp\"\n"}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tellaro
