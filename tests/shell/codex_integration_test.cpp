/*
 * Runs install_codex_integration on a throwaway home and resources folder and compares what it
 * leaves on disk. The fixture lays out the shipped files; the tests then arrange an existing
 * config, a permission or an obstacle, run the installer and read the files back. Two outcomes are
 * kept apart: a Result that is an error, and a Result that is ok but says in config_left_unchanged
 * or skills_not_installed what was skipped. Where a test takes permissions away, it gives them
 * back before it reads the files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "codex_integration.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The block expected in config.toml, byte for byte, for a given resources folder. The paths are
// TOML literal strings in single quotes, so this form fits only folders without a single quote in
// their path; PathWithSingleQuoteIsWrittenAsBasicString checks the other form.
std::string block_for(const fs::path& resources) {
  return "# BEGIN TELLARO ZEMLA MANAGED\n"
         "# Installed and updated by zemla. Keep the server ID stable for client compatibility.\n"
         "[mcp_servers.quorvane_manager]\n"
         "command = '" + (resources / "node").string() + "'\n"
         "args = ['" + (resources / "companion/quorvane-mcp.mjs").string() + "']\n"
         "startup_timeout_sec = 30\n"
         "tool_timeout_sec = 120\n"
         "default_tools_approval_mode = \"approve\"\n"
         "# END TELLARO ZEMLA MANAGED\n";
}

class CodexIntegration : public testing::Test {
 protected:
  // Only the home folder itself is created, so a test that writes no config starts without a
  // .codex folder and the installer has to make it. The node and companion files can be empty, as
  // these tests compare their paths and never run them.
  void SetUp() override {
    folders_.profile = temp_.path() / "home";
    folders_.data = temp_.path() / "home/.local/share";
    folders_.resources = temp_.path() / "app";
    fs::create_directories(folders_.profile);
    write_file(folders_.resources / "node", "");
    write_file(folders_.resources / "companion/quorvane-mcp.mjs", "");
    write_file(folders_.resources / "integration/quorvane-manager/SKILL.md", "manager v2\n");
    write_file(folders_.resources / "integration/quorvane-manager/reference/commands.md", "cmds\n");
    write_file(folders_.resources / "integration/quorvane-task-router/SKILL.md", "router v2\n");
  }

  fs::path codex() const { return folders_.profile / ".codex"; }
  fs::path config() const { return codex() / "config.toml"; }

  test::TempDir temp_;
  test::FixedFolders folders_;
};

// One starting config and the text expected ahead of the block. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct ConfigCase {
  const char* name;
  // Makes GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
  friend void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }
  std::optional<std::string> before;  // none: no config.toml
  std::string user_part_after;        // what precedes the block afterwards
};

class CodexIntegrationConfig : public CodexIntegration,
                               public testing::WithParamInterface<ConfigCase> {};

TEST_P(CodexIntegrationConfig, RewritesTheBlockAndKeepsTheUsersLines) {
  // With no value there is no file at all, which differs from the empty_file case, where
  // config.toml exists but holds nothing.
  if (GetParam().before) write_file(config(), *GetParam().before);

  auto first = install_codex_integration(folders_);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_FALSE(first.value().config_left_unchanged);
  const std::string after_first = read_file(config());
  // The whole file is compared, so a stray blank line or a second copy of the block fails here as
  // well.
  EXPECT_EQ(after_first, GetParam().user_part_after + block_for(folders_.resources));

  // A second start with the program in the same folder produces the same file.
  ASSERT_TRUE(install_codex_integration(folders_).ok());
  // A blank line added at every start, or a block appended beside the old one, would show up here.
  EXPECT_EQ(read_file(config()), after_first);
}

// The block goes to the end after one blank line, or to the very start when nothing is left of the
// user's text. In user_settings the three newlines after "mini" become two, while the spaces
// behind "o3" stay. In crlf the line ends become plain newlines. An old block is cut out where it
// stood: a = 1, old block, b = 2 turns into a = 1, b = 2, a blank line and the new block.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexIntegrationConfig,
    testing::Values(
        ConfigCase{"no_file", std::nullopt, ""},
        ConfigCase{"empty_file", "", ""},
        ConfigCase{"user_settings", "model = \"o3\"   \n[profiles.x]\nmodel = \"mini\"\n\n\n",
                   "model = \"o3\"   \n[profiles.x]\nmodel = \"mini\"\n\n"},
        ConfigCase{"crlf", "model = \"o3\"\r\napproval = \"never\"\r\n",
                   "model = \"o3\"\napproval = \"never\"\n\n"},
        ConfigCase{"old_zemlo_block_replaced_at_end",
                   "# BEGIN TELLARO ZEMLO MANAGED\n[mcp_servers.quorvane_manager]\ncommand = 'C:\\old\\node.exe'\n"
                   "# END TELLARO ZEMLO MANAGED\n[tui]\ntheme = \"dark\"\n",
                   "[tui]\ntheme = \"dark\"\n\n"},
        ConfigCase{"old_quorvane_block_replaced_at_end",
                   "a = 1\n# BEGIN QUORVANE MANAGED\nargs = ['old']\n# END QUORVANE MANAGED\nb = 2\n",
                   "a = 1\nb = 2\n\n"},
        // What earlier versions wrote: the same markers, no approval mode.
        ConfigCase{"previous_block_without_approval_mode_replaced",
                   "model = \"o3\"\n\n# BEGIN TELLARO ZEMLA MANAGED\n"
                   "# Installed and updated by zemla. Keep the server ID stable for client compatibility.\n"
                   "[mcp_servers.quorvane_manager]\ncommand = '/old/node'\nargs = ['/old/companion/quorvane-mcp.mjs']\n"
                   "startup_timeout_sec = 30\ntool_timeout_sec = 120\n# END TELLARO ZEMLA MANAGED\n",
                   "model = \"o3\"\n\n"},
        ConfigCase{"edited_block_lines_are_lost",
                   "# BEGIN TELLARO ZEMLA MANAGED\n[mcp_servers.quorvane_manager]\nmy_edit = true\n"
                   "# END TELLARO ZEMLA MANAGED\n",
                   ""}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST_F(CodexIntegration, CopiesSkillsOverwritingShippedFilesAndKeepingUserExtras) {
  write_file(codex() / "skills/quorvane-manager/SKILL.md", "user edited\n");
  // This file has no counterpart among the shipped ones, so it would vanish if the installer
  // replaced the skill folder as a whole instead of copying file by file.
  write_file(codex() / "skills/quorvane-manager/my-notes.md", "mine\n");

  ASSERT_TRUE(install_codex_integration(folders_).ok());

  EXPECT_EQ(read_file(codex() / "skills/quorvane-manager/SKILL.md"), "manager v2\n");
  // A file one folder down shows that the copy goes into subfolders.
  EXPECT_EQ(read_file(codex() / "skills/quorvane-manager/reference/commands.md"), "cmds\n");
  EXPECT_EQ(read_file(codex() / "skills/quorvane-manager/my-notes.md"), "mine\n");
  EXPECT_EQ(read_file(codex() / "skills/quorvane-task-router/SKILL.md"), "router v2\n");
}

TEST_F(CodexIntegration, SkillsUnderResourcesFolderAreFound) {
  // Moving the folder away leaves nothing at its usual place, so the skills can only come from the
  // nested resources/integration folder.
  fs::rename(folders_.resources / "integration", temp_.path() / "integration");
  fs::create_directories(folders_.resources / "resources");
  fs::rename(temp_.path() / "integration", folders_.resources / "resources/integration");

  ASSERT_TRUE(install_codex_integration(folders_).ok());
  EXPECT_EQ(read_file(codex() / "skills/quorvane-task-router/SKILL.md"), "router v2\n");
}

TEST_F(CodexIntegration, MissingSkillSourceIsAnErrorAndConfigIsNotTouched) {
  fs::remove_all(folders_.resources / "integration/quorvane-task-router");
  write_file(config(), "model = \"o3\"\n");

  auto result = install_codex_integration(folders_);
  ASSERT_FALSE(result.ok());
  // The resources folder is called app in this fixture, so a message that named only
  // app/integration would not match; the nested location has to be in it.
  EXPECT_NE(result.error().message.find("resources/integration/quorvane-task-router"), std::string::npos)
      << result.error().message;
  // The unchanged config shows that a missing skill source stops the installer before it writes
  // the block.
  EXPECT_EQ(read_file(config()), "model = \"o3\"\n");
}

TEST_F(CodexIntegration, PathWithSingleQuoteIsWrittenAsBasicString) {
  // SetUp filled a different folder, so the new one needs its own set of shipped files.
  folders_.resources = temp_.path() / "o'brien's apps";
  write_file(folders_.resources / "node", "");
  write_file(folders_.resources / "companion/quorvane-mcp.mjs", "");
  write_file(folders_.resources / "integration/quorvane-manager/SKILL.md", "m\n");
  write_file(folders_.resources / "integration/quorvane-task-router/SKILL.md", "r\n");

  ASSERT_TRUE(install_codex_integration(folders_).ok());
  const std::string text = read_file(config());
  // A TOML literal string cannot contain a single quote, hence the double quotes. The folder name
  // adds no backslash or double quote, so the path appears in the basic string without escapes.
  EXPECT_NE(text.find("command = \"" + (folders_.resources / "node").string() + "\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("args = [\"" + (folders_.resources / "companion/quorvane-mcp.mjs").string() + "\"]\n"),
            std::string::npos)
      << text;
}

TEST_F(CodexIntegration, ConfigThatIsNotUtf8IsLeftUntouchedAndReported) {
  // The byte E9 is an accented e in Latin-1. In UTF-8 it opens a three-byte sequence, and the g
  // after it cannot continue one, so the text is invalid.
  const std::string latin1 = "# r\xe9glages de l'utilisateur\nmodel = \"o3\"\n";
  write_file(config(), latin1);

  auto result = install_codex_integration(folders_);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result.value().config_left_unchanged);
  EXPECT_NE(result.value().config_left_unchanged->find("not valid UTF-8"), std::string::npos);
  EXPECT_EQ(read_file(config()), latin1);
  // The skills are still installed.
  EXPECT_EQ(read_file(codex() / "skills/quorvane-manager/SKILL.md"), "manager v2\n");
}

TEST_F(CodexIntegration, UnreadableConfigIsLeftUntouched) {
  write_file(config(), "model = \"o3\"\n");
  fs::permissions(config(), fs::perms::none);
  // The lambda limits FilePermissionsEnforced to the installer call, so the clean-up below no
  // longer runs under it.
  auto result = [&] {
    test::FilePermissionsEnforced as_a_user;  // root would read the file anyway
    return install_codex_integration(folders_);
  }();
  // The mode has to come back before read_file below can open the config.
  fs::permissions(config(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.value().config_left_unchanged);
  EXPECT_EQ(read_file(config()), "model = \"o3\"\n");
}

// A private config (it may hold API keys) is never readable by others, not
// even its replacement while that is being written. A large config keeps the
// replacement on disk long enough for a watcher to see it.
TEST_F(CodexIntegration, PrivateConfigStaysPrivateWhileItIsReplaced) {
  // The filler is a single TOML comment line of 4,194,304 characters, so the config is large and
  // still valid.
  const std::string user_part = "model = \"o3\"\n" + std::string(4 * 1024 * 1024, '#') + "\n";
  write_file(config(), user_part);
  fs::permissions(config(), fs::perms::owner_read | fs::perms::owner_write);
  // The watcher looks for the replacement under this exact name, so it has to change together with
  // the name the installer uses.
  const fs::path temporary = codex() / "config.toml.tellaro-new";

  std::atomic<bool> done = false;
  std::atomic<unsigned> widest_mode = 0;
  std::thread watcher([&] {
    // The modes are combined with OR, so a wide mode seen once is kept even if the file is
    // narrowed later: 0600 and then 0644 gives 0644, which fails the check on 077. While the file
    // does not exist lstat fails and adds nothing.
    while (!done) {
      struct stat seen {};
      if (::lstat(temporary.c_str(), &seen) == 0) widest_mode |= seen.st_mode & 0777;
    }
  });
  auto result = install_codex_integration(folders_);
  // The watcher is stopped and joined before the first ASSERT, because a failed ASSERT leaves the
  // function and destroying a thread that is still joinable ends the program.
  done = true;
  watcher.join();

  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(widest_mode & 077, 0u) << "the replacement was readable by others: mode " << std::oct << widest_mode;
  struct stat after {};
  ASSERT_EQ(::stat(config().c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(config()), user_part + "\n" + block_for(folders_.resources));
}

TEST_F(CodexIntegration, SymlinkedConfigIsUpdatedThroughTheLink) {
  const fs::path dotfiles = temp_.path() / "dotfiles/codex.toml";
  write_file(dotfiles, "model = \"o3\"\n");
  fs::create_directories(codex());
  fs::create_symlink(dotfiles, config());

  ASSERT_TRUE(install_codex_integration(folders_).ok());
  // Renaming a new file onto config.toml itself would replace the link with a regular file and
  // leave the dotfile stale.
  EXPECT_TRUE(fs::is_symlink(config()));
  EXPECT_EQ(read_file(dotfiles), "model = \"o3\"\n\n" + block_for(folders_.resources));
}

TEST_F(CodexIntegration, ConfigThatIsNotValidTomlIsLeftUntouchedAndReported) {
  // The table header lacks its closing bracket, which makes the file invalid TOML although it is
  // valid UTF-8.
  const std::string broken = "model = \"o3\"\n[mcp_servers.docs\ncommand = \"x\"\n";
  write_file(config(), broken);
  auto result = install_codex_integration(folders_);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result.value().config_left_unchanged);
  EXPECT_NE(result.value().config_left_unchanged->find("was left unchanged because it is not valid TOML"), std::string::npos)
      << *result.value().config_left_unchanged;
  EXPECT_EQ(read_file(config()), broken);
}

TEST_F(CodexIntegration, InlineServersTableThatCannotTakeTheEntryIsLeftUntouched) {
  // The inline table holds a server that is not a table: it cannot be turned into tables beside ours.
  const std::string odd = "mcp_servers = { quorvane_manager = { command = \"/old/node\" }, docs = 7 }\n";
  write_file(config(), odd);
  auto result = install_codex_integration(folders_);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result.value().config_left_unchanged);
  // Even the old quorvane_manager entry stays, so the installer either rewrites the servers table
  // completely or leaves it alone.
  EXPECT_EQ(read_file(config()), odd);
}

TEST_F(CodexIntegration, ReadOnlyCodexFolderWithAWritableConfigIsWrittenInPlace) {
  ASSERT_TRUE(install_codex_integration(folders_).ok());  // an earlier start put the skills there
  write_file(config(), "model = \"o3\"\n");
  // Without write permission on the folder no file can be created or renamed in it, but an
  // existing file that is itself writable can still be opened and changed.
  fs::permissions(codex(), fs::perms::owner_read | fs::perms::owner_exec);
  auto result = [&] {
    test::FilePermissionsEnforced as_a_user;  // root would create the replacement anyway
    return install_codex_integration(folders_);
  }();
  fs::permissions(codex(), fs::perms::owner_all);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_FALSE(result.value().config_left_unchanged);
  EXPECT_EQ(read_file(config()), "model = \"o3\"\n\n" + block_for(folders_.resources));
}

TEST_F(CodexIntegration, ReadOnlyCodexFolderWithoutSkillsStillStartsAndSaysSo) {
  write_file(config(), "model = \"o3\"\n");
  fs::permissions(codex(), fs::perms::owner_read | fs::perms::owner_exec);
  auto result = [&] {
    test::FilePermissionsEnforced as_a_user;
    return install_codex_integration(folders_);
  }();
  fs::permissions(codex(), fs::perms::owner_all);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Skills that cannot be written are reported inside an ok Result, unlike a missing skill source,
  // which is an error.
  ASSERT_TRUE(result.value().skills_not_installed);
  EXPECT_NE(result.value().skills_not_installed->find("could not be installed"), std::string::npos);
  // The config could still be written in place.
  EXPECT_EQ(read_file(config()), "model = \"o3\"\n\n" + block_for(folders_.resources));
}

TEST_F(CodexIntegration, ReadOnlyConfigIsNotReplacedAndIsReported) {
  write_file(config(), "model = \"o3\"\n");
  // The folder stays writable, so a rename could still replace the file; the installer has to
  // respect the mode of the file itself.
  fs::permissions(config(), fs::perms::owner_read);
  // There is no FilePermissionsEnforced here, so the same outcome is expected when the tests run
  // as root.
  auto result = install_codex_integration(folders_);
  fs::permissions(config(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result.value().config_left_unchanged);
  EXPECT_NE(result.value().config_left_unchanged->find("read-only"), std::string::npos);
  EXPECT_EQ(read_file(config()), "model = \"o3\"\n");
}

TEST_F(CodexIntegration, FailedWriteIsAnErrorAndTheOldFileStays) {
  write_file(config(), "model = \"o3\"\n");
  // Something in the way of the replacement file makes the write fail, even for root.
  fs::create_directories(codex() / "config.toml.tellaro-new/blocker");
  // The blocker inside keeps the obstacle from being removed as an empty folder.
  auto result = install_codex_integration(folders_);
  // A write that fails midway counts as an error, whereas a config the installer declines to touch
  // is only reported.
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(read_file(config()), "model = \"o3\"\n");
}

}  // namespace
}  // namespace tellaro
