/*
 * Pins down how the shell's own section of a TOML settings file is removed, written and quoted.
 * One table runs strip_managed_block over marker spellings, unclosed blocks and line endings;
 * another runs toml_string over texts that need different quoting. A separate test joins the two
 * sides by writing a block with managed_block and stripping it again. kCurrentBlock serves both
 * sides, so a change to the written block has to be made there as well.
 */
#include <gtest/gtest.h>

#include "managed_block.hpp"

namespace tellaro {
namespace {

// Compared byte for byte with what managed_block returns, final line feed included. The two paths
// must match the arguments passed in WrittenBlockIsStrippedCompletely.
const std::string kCurrentBlock =
    "# BEGIN TELLARO ZEMLA MANAGED\n"
    "# Installed and updated by zemla. Keep the server ID stable for client compatibility.\n"
    "[mcp_servers.quorvane_manager]\n"
    "command = '/opt/tellaro/node'\n"
    "args = ['/opt/tellaro/companion/quorvane-mcp.mjs']\n"
    "startup_timeout_sec = 30\n"
    "tool_timeout_sec = 120\n"
    "default_tools_approval_mode = \"approve\"\n"
    "# END TELLARO ZEMLA MANAGED\n";

struct StripCase {
  const char* name;
  // Lets GoogleTest print the row's name when it shows the parameter.
  friend void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }
  std::string input;
  // No row ends in a line feed here, because whitespace at the end of the result is trimmed even
  // when no block was found.
  std::string expected;
};

class StripManagedBlock : public testing::TestWithParam<StripCase> {};

TEST_P(StripManagedBlock, RemovesOnlyWhatTheShellOwns) {
  EXPECT_EQ(strip_managed_block(GetParam().input), GetParam().expected);
}

// Only the end of the text is trimmed. In block_between_user_lines the blank line before the block
// and the one after it both stay, so two blank lines remain. After a BEGIN without an END, lines
// are dropped until one opens a table: "args = []" goes although it contains brackets, and
// "[other]" stays. A bare table ends at the next header in the same way, even at that of its own
// sub-table.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripManagedBlock,
    testing::Values(
        StripCase{"empty", "", ""},
        StripCase{"only_whitespace", " \n\t\n", ""},
        StripCase{"user_settings_trailing_space_removed", "model = \"o3\"\n\n\n  ", "model = \"o3\""},
        StripCase{"current_block_alone", kCurrentBlock, ""},
        StripCase{"block_between_user_lines",
                  "model = \"o3\"\n\n" + kCurrentBlock + "\n[profiles.fast]\nmodel = \"mini\"\n",
                  "model = \"o3\"\n\n\n[profiles.fast]\nmodel = \"mini\""},
        StripCase{"older_zemlo_markers",
                  "a = 1\n# BEGIN TELLARO ZEMLO MANAGED\n[mcp_servers.quorvane_manager]\ncommand = 'x'\n"
                  "# END TELLARO ZEMLO MANAGED\nb = 2\n",
                  "a = 1\nb = 2"},
        StripCase{"oldest_quorvane_markers",
                  "# BEGIN QUORVANE MANAGED\nanything = true\n# END QUORVANE MANAGED\nc = 3",
                  "c = 3"},
        StripCase{"crlf_line_ends_become_lf",
                  "a = 1\r\n# BEGIN TELLARO ZEMLA MANAGED\r\nx = 1\r\n# END TELLARO ZEMLA MANAGED\r\nb = 2\r\n",
                  "a = 1\nb = 2"},
        StripCase{"begin_without_end_stops_at_next_table",
                  "a = 1\n# BEGIN TELLARO ZEMLA MANAGED\ncommand = 'x'\n\nargs = []\n[other]\nkey = 1\n",
                  "a = 1\n[other]\nkey = 1"},
        StripCase{"begin_without_end_runs_to_end", "a = 1\n# BEGIN QUORVANE MANAGED\nx = 1\ny = 2",
                  "a = 1"},
        StripCase{"indented_markers_recognised",
                  "a = 1\n   # BEGIN TELLARO ZEMLA MANAGED\t\nx = 1\n\t# END TELLARO ZEMLA MANAGED  \nb = 2",
                  "a = 1\nb = 2"},
        StripCase{"wrong_case_marker_is_user_text",
                  "# begin tellaro zemla managed\nx = 1\n# End Tellaro Zemla Managed\n",
                  "# begin tellaro zemla managed\nx = 1\n# End Tellaro Zemla Managed"},
        StripCase{"bare_table_removed_up_to_next_table",
                  "[mcp_servers.quorvane_manager]\ncommand = 'node'\n\n[mcp_servers.other]\ncommand = 'y'\n",
                  "[mcp_servers.other]\ncommand = 'y'"},
        StripCase{"sub_table_header_ends_skipping_and_stays",
                  "[mcp_servers.quorvane_manager]\ncommand = 'node'\n[mcp_servers.quorvane_manager.env]\nA = '1'\n",
                  "[mcp_servers.quorvane_manager.env]\nA = '1'"},
        StripCase{"lone_cr_without_lf_is_kept_then_trimmed", "a = 1\rb = 2\r", "a = 1\rb = 2"},
        StripCase{"indentation_of_kept_lines_unchanged", "[t]\n    key = 1\n", "[t]\n    key = 1"}),
    [](const testing::TestParamInfo<StripCase>& info) { return info.param.name; });

TEST(StripManagedBlock, WrittenBlockIsStrippedCompletely) {
  auto block = managed_block("/opt/tellaro/node", "/opt/tellaro/companion/quorvane-mcp.mjs");
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(block.value(), kCurrentBlock);
  // Nothing follows the block, so the blank line before it becomes the end of the text and is
  // trimmed too.
  EXPECT_EQ(strip_managed_block("keep = true\n\n" + block.value()), "keep = true");
}

struct TomlStringCase {
  const char* name;
  friend void PrintTo(const TomlStringCase& c, std::ostream* os) { *os << c.name; }
  std::string text;
  // Includes the surrounding quotes, since they are part of what toml_string returns.
  std::string expected;
};

class TomlString : public testing::TestWithParam<TomlStringCase> {};

TEST_P(TomlString, ChoosesAStringFormThatHoldsTheText) {
  auto written = toml_string(GetParam().text);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(written.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TomlString,
    testing::Values(
        TomlStringCase{"plain_path_is_literal", "/home/ann/app/node", "'/home/ann/app/node'"},
        TomlStringCase{"backslashes_and_quotes_stay_literal", R"(C:\Apps\"x"\node)", R"('C:\Apps\"x"\node')"},
        TomlStringCase{"unicode_stays_literal", "/home/zoë/node", "'/home/zoë/node'"},
        TomlStringCase{"single_quote_becomes_basic_string", "/home/o'brien/app/node", "\"/home/o'brien/app/node\""},
        TomlStringCase{"basic_string_escapes", "/a'b\"c\\d\ne\x01", "\"/a'b\\\"c\\\\d\\ne\\u0001\""}),
    [](const testing::TestParamInfo<TomlStringCase>& info) { return info.param.name; });

TEST(TomlString, RefusesTextThatIsNotUtf8) {
  // The bytes ff and fe never occur in UTF-8. The result is an error, not a string with replaced
  // characters.
  EXPECT_FALSE(toml_string("/home/\xff\xfe/node").ok());
}

}  // namespace
}  // namespace tellaro
