/*
 * Checks the format of the local API token, then the function that reads it from a data folder or
 * writes a new one. Each FileCase prepares a folder; the shared test body calls the function,
 * checks value, file modes and leftovers, and calls it again to get the same token. The last test
 * lets eight threads create the file at once. A result equal to kValid shows that the arranged
 * file was used.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "local_api_token.hpp"
#include "local_api_token_file.hpp"
#include "support/test_support.hpp"

namespace tellaro {
namespace {
namespace fs = std::filesystem;

const std::string kValid = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(LocalApiToken, IsSixtyFourLowerCaseHexCharacters) {
  EXPECT_TRUE(is_local_api_token(kValid));
  EXPECT_TRUE(is_local_api_token(kValid + "\n"));
  EXPECT_FALSE(is_local_api_token(""));
  EXPECT_FALSE(is_local_api_token(kValid.substr(1)));
  // 65 characters: one extra is accepted only if it is a line feed.
  EXPECT_FALSE(is_local_api_token(kValid + "0"));
  EXPECT_FALSE(is_local_api_token(kValid + "\n\n"));
  EXPECT_FALSE(is_local_api_token("0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef"));
  // The space replaces the first digit, so the length stays 64 and only the character can be the
  // reason for refusal.
  EXPECT_FALSE(is_local_api_token(" " + kValid.substr(1)));
}

// Uses lstat so that a link reports its own type; stat would follow it and let a link to a regular
// file pass as one. The result includes the type bits, so callers mask it before comparing
// permissions.
mode_t mode_of(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
  return info.st_mode;
}

struct FileCase {
  const char* name;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
  // Lays out the data folder before the call.
  std::function<void(const fs::path& data)> arrange;
  // True when the arranged token must be returned; otherwise a different one must take its place.
  bool keeps_existing;
};

class TokenFile : public testing::TestWithParam<FileCase> {};

TEST_P(TokenFile, IsReadWhenUsableAndOtherwiseWrittenPrivately) {
  test::TempDir temp;
  const fs::path data = temp.path() / "app/data";
  GetParam().arrange(data);

  auto token = platform::read_or_create_local_api_token(data);
  ASSERT_TRUE(token.ok()) << token.error().message;
  EXPECT_TRUE(is_local_api_token(token.value()));
  // The format check also accepts a final line feed, so the length shows separately that the
  // returned value has none.
  EXPECT_EQ(token.value().size(), kLocalApiTokenLength);
  if (GetParam().keeps_existing) {
    EXPECT_EQ(token.value(), kValid);
  } else {
    EXPECT_NE(token.value(), kValid);
  }

  const fs::path file = data / "local-api-token";
  EXPECT_TRUE(S_ISREG(mode_of(file))) << "a link is replaced, not followed";
  EXPECT_EQ(mode_of(file) & 0777, 0600u);
  EXPECT_EQ(mode_of(data) & 077, 0u);
  // Compares the first 64 characters only, because the row with a line feed keeps its file of 65
  // bytes.
  EXPECT_EQ(test::read_file(file).substr(0, kLocalApiTokenLength), token.value());
  // Nothing of the writing is left lying around.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data)) names.push_back(entry.path().filename());
  // The link row puts this file there itself, as the target of its link.
  std::erase(names, "elsewhere");
  EXPECT_EQ(names, std::vector<std::string>{"local-api-token"});
  // The next start reads the same secret.
  auto again = platform::read_or_create_local_api_token(data);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), token.value());
}

void private_folder(const fs::path& data) {
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
}

// Permissions are set after writing, so the result does not depend on the umask.
void token_file(const fs::path& data, const std::string& content, fs::perms perms) {
  private_folder(data);
  test::write_file(data / "local-api-token", content);
  fs::permissions(data / "local-api-token", perms);
}

constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenFile,
    testing::Values(
        FileCase{"no_folder_yet", [](const fs::path&) {}, false},
        FileCase{"folder_without_file", private_folder, false},
        FileCase{"valid_file", [](const fs::path& d) { token_file(d, kValid, kPrivate); }, true},
        FileCase{"valid_file_with_line_feed", [](const fs::path& d) { token_file(d, kValid + "\n", kPrivate); }, true},
        FileCase{"empty_file", [](const fs::path& d) { token_file(d, "", kPrivate); }, false},
        FileCase{"short_file", [](const fs::path& d) { token_file(d, kValid.substr(0, 20), kPrivate); }, false},
        FileCase{"upper_case_file",
                 [](const fs::path& d) {
                   // Only the letters change; length and permissions stay right, so the case alone
                   // makes this file unusable.
                   std::string upper = kValid;
                   for (char& c : upper) c = static_cast<char>(std::toupper(c));
                   token_file(d, upper, kPrivate);
                 },
                 false},
        FileCase{"readable_by_others",
                 [](const fs::path& d) { token_file(d, kValid, kPrivate | fs::perms::group_read | fs::perms::others_read); },
                 false},
        FileCase{"link_to_a_token_elsewhere",
                 [](const fs::path& d) {
                   // The target is a valid private token, so the link itself is the only reason
                   // not to keep it.
                   token_file(d, kValid, kPrivate);
                   fs::rename(d / "local-api-token", d / "elsewhere");
                   fs::create_symlink(d / "elsewhere", d / "local-api-token");
                 },
                 false}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// The shell and a companion may create the file at the same moment: both end
// up with the one secret that made it into the file.
TEST(TokenFile, ConcurrentCreatorsAgreeOnOneSecret) {
  // The data folder does not exist yet, so the threads also race to create it.
  test::TempDir temp;
  const fs::path data = temp.path() / "data";
  // Sized before the threads start; each thread writes only its own element, so no lock is needed.
  std::vector<std::string> tokens(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    threads.emplace_back([&, i] {
      auto token = platform::read_or_create_local_api_token(data);
      // An error message is stored in place of the token, so a single failure shows up as a second
      // distinct value in the set below.
      tokens[i] = token.ok() ? token.value() : token.error().message;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), 1u) << tokens[0];
  // Compares the whole file: a newly written one holds the token and no line feed. This also
  // catches eight threads failing with the same message.
  EXPECT_EQ(test::read_file(data / "local-api-token"), tokens[0]);
}

}  // namespace
}  // namespace tellaro
