/*
 * Runs write_file and restrict_to_user on real files in a temporary folder and checks content,
 * mode and link state afterwards. Both return something that tests true on failure, so
 * EXPECT_FALSE around a call means it succeeded. Starting modes are set by chmod, so a 0600 found
 * later comes from the call under test.
 */
#include "bridge/config/secure_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_home.hpp"

namespace tamboa {
namespace {

using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;

class SecureFile : public testing::TempHome {};

TEST_F(SecureFile, ReplacesWithAPrivateFileWhateverWasThere) {
  const auto target = home / "secret.json";
  // Longer than the new content, so bytes left over from writing in place would show in the read.
  write_bytes(target, "old and longer content");
  ::chmod(target.c_str(), 0644);
  ASSERT_FALSE(config::write_file(target, "new"));
  EXPECT_EQ(read_bytes(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);

  // A link in the file's place is replaced, never followed.
  const auto elsewhere = home / "elsewhere";
  write_bytes(elsewhere, "keep me");
  const auto link = home / "linked.json";
  std::filesystem::create_symlink(elsewhere, link);
  ASSERT_FALSE(config::write_file(link, "secret"));
  EXPECT_EQ(read_bytes(elsewhere), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_bytes(link), "secret");
}

TEST_F(SecureFile, WriteFailuresAreReturned) {
  const auto err = config::write_file(home / "missing" / "f.json", "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(config::write_file(home, "x"));  // a folder cannot be replaced by a file
}

TEST_F(SecureFile, RestrictsOnlyTheUsersOwnRegularFiles) {
  const auto file = home / "token";
  write_bytes(file, "x");
  ::chmod(file.c_str(), 0666);
  EXPECT_FALSE(config::restrict_to_user(file));
  EXPECT_EQ(mode_of(file), 0600u);

  // The earlier call left 0600, so the mode is opened again to 0644; otherwise a followed link
  // would change nothing visible.
  const auto link = home / "token-link";
  std::filesystem::create_symlink(file, link);
  ::chmod(file.c_str(), 0644);
  EXPECT_TRUE(config::restrict_to_user(link));
  EXPECT_EQ(mode_of(file), 0644u);  // a link is refused, its target left alone

  EXPECT_TRUE(config::restrict_to_user(home / "absent"));
  // A folder is refused even though it exists, since it is not a regular file.
  EXPECT_TRUE(config::restrict_to_user(home));
}

TEST_F(SecureFile, RestrictRefusesAFileOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  const auto file = home / "foreign";
  write_bytes(file, "x");
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ::chmod(file.c_str(), 0644);
  const auto err = config::restrict_to_user(file);
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("does not belong to the current user"), std::string::npos);
  // Root could change this mode, so finding 0644 shows that the refusal came before any chmod.
  EXPECT_EQ(mode_of(file), 0644u);
}

}  // namespace
}  // namespace tamboa
