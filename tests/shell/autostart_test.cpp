/*
 * Tests the text of the autostart desktop entry and its registration on disk. The first two tests
 * check pure string building, and the others write below a temporary config folder and read the
 * file back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "autostart.hpp"
#include "autostart_entry.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {
namespace fs = std::filesystem;

TEST(AutostartEntry, RunsThisExecutableInTheBackground) {
  EXPECT_EQ(autostart_desktop_entry("/opt/tellaro/tellaro"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tellaro\n"
            "Exec=/opt/tellaro/tellaro --background\n"
            "Terminal=false\n"
            "Hidden=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartEntry, ExecArgumentIsQuotedOnlyWhenNeeded) {
  struct Case {
    std::string path;
    std::string exec;
  };
  // A space forces quotes, while a percent sign is only doubled, since a single one starts a field
  // code in Exec. Inside quotes the escaping is applied twice, once for the quoted argument and
  // once for the desktop file's string value. So a quote, dollar or backtick gets two backslashes
  // in front, and one backslash becomes four.
  const Case cases[] = {
      {"/opt/tellaro/tellaro", "/opt/tellaro/tellaro"},
      {"/home/ann/My Apps/tellaro", "\"/home/ann/My Apps/tellaro\""},
      {"/home/ann/100%/tellaro", "/home/ann/100%%/tellaro"},
      {"/a \"b\"/tellaro", "\"/a \\\\\"b\\\\\"/tellaro\""},
      {"/a$b/t`x`", "\"/a\\\\$b/t\\\\`x\\\\`\""},
      {"/a\\b/tellaro", "\"/a\\\\\\\\b/tellaro\""},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_exec_argument(c.path), c.exec) << c.path;
}

TEST(AutostartRegistration, WrittenEveryTimeEvenAfterRemoval) {
  test::TempDir temp;
  const fs::path entry = temp.path() / "config/autostart/Tellaro.desktop";

  ASSERT_TRUE(platform::register_autostart(temp.path() / "config", "/opt/tellaro/tellaro").ok());
  EXPECT_EQ(test::read_file(entry), autostart_desktop_entry("/opt/tellaro/tellaro"));

  // Deleting the entry does not count as opting out, and the next registration uses the new
  // program path.
  fs::remove(entry);
  ASSERT_TRUE(platform::register_autostart(temp.path() / "config", "/new/place/tellaro").ok());
  EXPECT_EQ(test::read_file(entry), autostart_desktop_entry("/new/place/tellaro"));
}

TEST(AutostartRegistration, UnwritableFolderIsReportedNotThrown) {
  test::TempDir temp;
  // A plain file at the folder's path keeps the folder from being created.
  test::write_file(temp.path() / "config/autostart", "a file where the folder should be");
  EXPECT_FALSE(platform::register_autostart(temp.path() / "config", "/opt/tellaro/tellaro").ok());
}

}  // namespace
}  // namespace tellaro
