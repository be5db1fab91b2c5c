/*
 * Exercises copy_dir_recursive and resource_lookup_in on small trees, each test building its own
 * in a temporary folder. The copy tests lay out a source and sometimes a target, make the call,
 * then check the returned result and the files on disk. The lookup tests create one, both or
 * neither of two candidates and compare the returned path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "copy_dir.hpp"
#include "resource_lookup.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(CopyDirRecursive, CopiesTreeReplacesFilesAndDeletesNothing) {
  test::TempDir temp;
  const fs::path source = temp.path() / "src";
  const fs::path target = temp.path() / "deep/missing/target";
  write_file(source / "a.txt", "new a");
  write_file(source / "nested/b.txt", "new b");
  write_file(source / "nested/deeper/c.txt", "c");
  // No file inside would force this folder to be created, so a copy that made folders only for
  // files would lose it.
  fs::create_directories(source / "empty");
  write_file(target / "a.txt", "old a");
  // These two exist only in the target, one at the top and one in a folder both trees share, so
  // merging is checked at both levels.
  write_file(target / "stale.txt", "left over");
  write_file(target / "nested/extra.txt", "extra");

  ASSERT_TRUE(copy_dir_recursive(source, target).ok());

  EXPECT_EQ(read_file(target / "a.txt"), "new a");
  EXPECT_EQ(read_file(target / "nested/b.txt"), "new b");
  EXPECT_EQ(read_file(target / "nested/deeper/c.txt"), "c");
  EXPECT_TRUE(fs::is_directory(target / "empty"));
  EXPECT_EQ(read_file(target / "stale.txt"), "left over");
  EXPECT_EQ(read_file(target / "nested/extra.txt"), "extra");
}

TEST(CopyDirRecursive, LinkedFileIsCopiedAsItsContent) {
  test::TempDir temp;
  write_file(temp.path() / "real.txt", "content");
  fs::create_directories(temp.path() / "src");
  // The link's target lies outside the copied tree, so a copy that kept the link would still read
  // correctly; that is why is_symlink is checked as well as the content.
  fs::create_symlink(temp.path() / "real.txt", temp.path() / "src/link.txt");

  ASSERT_TRUE(copy_dir_recursive(temp.path() / "src", temp.path() / "dst").ok());
  EXPECT_FALSE(fs::is_symlink(temp.path() / "dst/link.txt"));
  EXPECT_EQ(read_file(temp.path() / "dst/link.txt"), "content");
}

TEST(CopyDirRecursive, MissingSourceIsAnErrorNamingIt) {
  test::TempDir temp;
  auto result = copy_dir_recursive(temp.path() / "nope", temp.path() / "dst");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find((temp.path() / "nope").string()), std::string::npos);
}

TEST(CopyDirRecursive, ErrorIsReturnedAndTheTargetKeepsItsFiles) {
  test::TempDir temp;
  write_file(temp.path() / "src/b.txt", "b");
  write_file(temp.path() / "dst/mine.txt", "mine");
  // A folder where a file must go cannot be replaced by a file.
  fs::create_directories(temp.path() / "dst/b.txt/inside");

  auto result = copy_dir_recursive(temp.path() / "src", temp.path() / "dst");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("b.txt"), std::string::npos);
  EXPECT_EQ(read_file(temp.path() / "dst/mine.txt"), "mine");
  // The folder in the way must survive the failed copy, including what is inside it.
  EXPECT_TRUE(fs::is_directory(temp.path() / "dst/b.txt/inside"));
}

struct LookupCase {
  // Also becomes the suffix of the generated test name, so it must be unique and use only letters,
  // digits and underscores.
  const char* name;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
  // struct's raw bytes.
  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
  bool beside;
  bool under_resources;
  const char* expected;  // relative to the resource folder
};

class ResourceLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(ResourceLookup, PrefersTheFileBesideTheExecutable) {
  test::TempDir temp;
  if (GetParam().beside) write_file(temp.path() / "codex/bin/codex", "");
  if (GetParam().under_resources) write_file(temp.path() / "resources/codex/bin/codex", "");
  EXPECT_EQ(resource_lookup_in(temp.path(), "codex/bin/codex"), temp.path() / GetParam().expected);
}

// With "neither", the lookup still yields the path under resources, so a returned path is no proof
// that the file exists.
INSTANTIATE_TEST_SUITE_P(Cases, ResourceLookup,
                         testing::Values(LookupCase{"beside", true, false, "codex/bin/codex"},
                                         LookupCase{"both", true, true, "codex/bin/codex"},
                                         LookupCase{"only_resources", false, true, "resources/codex/bin/codex"},
                                         LookupCase{"neither", false, false, "resources/codex/bin/codex"}),
                         [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// The resources copy is the fallback, so getting the direct path back shows that a folder passes
// the presence check just as a file does.
TEST(ResourceLookupFolder, FolderBesideCountsAsPresent) {
  test::TempDir temp;
  fs::create_directories(temp.path() / "integration/quorvane-manager");
  EXPECT_EQ(resource_lookup_in(temp.path(), "integration/quorvane-manager"),
            temp.path() / "integration/quorvane-manager");
}

}  // namespace
}  // namespace tellaro
