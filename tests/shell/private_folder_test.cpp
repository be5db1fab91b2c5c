/*
 * Checks that create_private_folder leaves a folder with mode 0700 whatever stood there before, or
 * reports an error when it cannot create one. The first test runs through a table of starting
 * states, each under a fresh temporary root so that no case sees another's folder. The second puts
 * a plain file where the parent folder would have to be.
 */
#include "private_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/test_support.hpp"

namespace tellaro {
namespace {
namespace fs = std::filesystem;

struct FolderCase {
  const char* name;
  // How the folder (app/data under a temporary root) is before the call; none: missing.
  std::optional<fs::perms> before;
};

TEST(PrivateFolder, EndsOwnerOnlyHoweverItWasBefore) {
  const FolderCase cases[] = {
      {"missing, with its parent", std::nullopt},
      {"open to everyone", fs::perms::all},
      {"readable by others, as a default umask leaves it", fs::perms::owner_all | fs::perms::group_read |
                                                              fs::perms::group_exec | fs::perms::others_read |
                                                              fs::perms::others_exec},
      {"private already", fs::perms::owner_all},
      {"private but not writable by its owner", fs::perms::owner_read | fs::perms::owner_exec},
  };
  for (const FolderCase& c : cases) {
    test::TempDir temp;
    const fs::path folder = temp.path() / "app/data";
    if (c.before) {
      fs::create_directories(folder);
      // Written before the mode is set, since the last case takes away the owner's write
      // permission and the file could not be created afterwards.
      test::write_file(folder / "kept", "content");
      fs::permissions(folder, *c.before);
    }
    ASSERT_TRUE(create_private_folder(folder).ok()) << c.name;
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << c.name;
    if (c.before) {
      // The existing folder has to be adjusted in place; deleting and recreating it would lose
      // this file.
      EXPECT_EQ(test::read_file(folder / "kept"), "content") << c.name;
    }
  }
}

TEST(PrivateFolder, SaysWhyWhenAFileStandsInTheWay) {
  test::TempDir temp;
  test::write_file(temp.path() / "app", "not a folder");
  auto created = create_private_folder(temp.path() / "app/data");
  ASSERT_FALSE(created.ok());
  EXPECT_NE(created.error().message.find("Could not create folder"), std::string::npos);
}

}  // namespace
}  // namespace tellaro
