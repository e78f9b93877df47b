// The relay token against a private Secret Service of the test's own, with
// the file beside it.
#include "desktop/native/relay/relay_token.hpp"

#include "platform/secret_store.hpp"
#include "tests/support/private_keyring.hpp"
#include "tests/support/temp_home.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace tamboa::relay {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;

// Both constants are valid tokens of 64 hex digits. They differ so that a result shows which copy
// it came from.
const std::string FILE_TOKEN = "1111111111111111111111111111111111111111111111111111111111111111";
const std::string STORE_TOKEN = "2222222222222222222222222222222222222222222222222222222222222222";

// Gives each test a fresh home folder but one shared keyring, so the store has to be cleared by
// hand between tests.
class RelayToken : public testing::TempHome {
 protected:
  // libsecret keeps the first bus it reaches, so one keyring serves the
  // whole process.
  static void SetUpTestSuite() { keyring = new testing::PrivateKeyring(std::string(TOKEN_SERVICE), {}); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }
  void SetUp() override {
    testing::TempHome::SetUp();
    ASSERT_FALSE(keyring->address().empty()) << "the private Secret Service did not start";
    // The store outlives a single test, and a token left in it would be found before the file the
    // next test sets up.
    clear_store();
  }
  static void clear_store() {
    (void)std::system("secret-tool clear service dev.tamboa.desktop user relay-token >/dev/null 2>&1");
  }
  static std::optional<std::string> stored() { return platform::read_secret(TOKEN_SERVICE, TOKEN_USER); }
  fs::path token_file() const { return config / "relay-token"; }
  static inline testing::PrivateKeyring* keyring = nullptr;
};

TEST_F(RelayToken, ANewTokenIsKeptInTheStoreAndInAPrivateFile) {
  const auto token = relay_token(config, true);
  ASSERT_TRUE(token);
  EXPECT_TRUE(std::regex_match(*token, std::regex("[0-9a-f]{64}"))) << *token;
  // The store holds the bare token, while the file adds a newline.
  EXPECT_EQ(stored(), token);
  EXPECT_EQ(read_bytes(token_file()), *token + "\n");
  // Only the owner may read or write the file, since whoever has the token can act as this relay
  // client.
  EXPECT_EQ(mode_of(token_file()), 0600u);
  EXPECT_EQ(mode_of(config), 0700u);
  // Read back, not made again.
  EXPECT_EQ(relay_token(config, true), token);
  // With the store left out the same token still comes back, so the file alone is enough to find
  // it again.
  EXPECT_EQ(relay_token(config, false), token);
}

// A valid copy in the store wins, then a valid one in the file, and otherwise a new token is made
// and written to both. An invalid copy in the store is passed over but left in place when the file
// has a good one.
TEST_F(RelayToken, WhichCopyCounts) {
  struct Case {
    const char* name;
    std::optional<std::string> in_store;
    std::optional<std::string> in_file;
    std::optional<std::string> want;  // none: a new token
    std::optional<std::string> store_after;  // none: the new token
  };
  const std::string upper = "ABCDEF1111111111111111111111111111111111111111111111111111111111";
  const Case cases[] = {
      {"the store first", STORE_TOKEN, FILE_TOKEN + "\n", STORE_TOKEN, STORE_TOKEN},
      {"upper case in the store is ignored", upper, FILE_TOKEN + "\n", FILE_TOKEN, upper},
      {"the store's copy is not trimmed", " " + STORE_TOKEN, FILE_TOKEN, FILE_TOKEN, " " + STORE_TOKEN},
      {"the file's copy is trimmed", std::nullopt, "  " + FILE_TOKEN + " \n\n", FILE_TOKEN, std::nullopt},
      {"a short file is replaced", std::nullopt, FILE_TOKEN.substr(1) + "\n", std::nullopt, std::nullopt},
      {"upper case in the file is replaced", std::nullopt, upper + "\n", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_store();
    // Removing the whole folder takes the previous row's token file with it; otherwise a row
    // without a file would find the old one.
    fs::remove_all(config);
    fs::create_directories(config);
    if (c.in_store) {
      ASSERT_TRUE(platform::store_secret(TOKEN_SERVICE, TOKEN_USER, "test", *c.in_store));
    }
    if (c.in_file) write_bytes(token_file(), *c.in_file);
    const auto token = relay_token(config, true);
    ASSERT_TRUE(token);
    if (c.want) {
      EXPECT_EQ(*token, *c.want);
      // A token found in the file is not copied into the store.
      EXPECT_EQ(stored(), c.store_after);
    } else {
      // The rows that get here hold 63 digits or upper-case letters in the file, so neither may
      // come back, even repaired.
      EXPECT_NE(*token, FILE_TOKEN);
      EXPECT_TRUE(is_relay_token(*token));
      EXPECT_EQ(read_bytes(token_file()), *token + "\n");
      // These rows leave store_after empty, so the store has to hold the new token as well.
      EXPECT_EQ(stored(), c.store_after.value_or(*token));
    }
  }
}

// With the second argument false the store is neither read nor written: its valid token is not
// returned, and it is still there afterwards.
TEST_F(RelayToken, WithoutTheStoreOnlyTheFileIsUsed) {
  ASSERT_TRUE(platform::store_secret(TOKEN_SERVICE, TOKEN_USER, "test", STORE_TOKEN));
  const auto token = relay_token(config, false);
  ASSERT_TRUE(token);
  EXPECT_NE(*token, STORE_TOKEN);
  EXPECT_EQ(read_bytes(token_file()), *token + "\n");
  EXPECT_EQ(stored(), STORE_TOKEN);
}

TEST_F(RelayToken, ALinkInPlaceOfTheFileIsNeitherReadNorWrittenThrough) {
  const fs::path elsewhere = home / "elsewhere";
  // The link's target holds a valid token, so following the link would return FILE_TOKEN and be
  // noticed.
  write_bytes(elsewhere, FILE_TOKEN + "\n");
  fs::create_directories(config);
  fs::create_symlink(elsewhere, token_file());
  const auto token = relay_token(config, false);
  ASSERT_TRUE(token);
  EXPECT_NE(*token, FILE_TOKEN);
  EXPECT_EQ(read_bytes(elsewhere), FILE_TOKEN + "\n");
  // The new file took the link's place instead of being written through it, which is why the
  // target above is unchanged.
  EXPECT_FALSE(fs::is_symlink(token_file()));
  EXPECT_EQ(mode_of(token_file()), 0600u);
}

TEST_F(RelayToken, NoTokenWhenTheFileCannotBeKept) {
  // The configuration folder's place is taken by a file.
  fs::create_directories(config.parent_path());
  write_bytes(config, "not a folder");
  // The store is allowed here and works, yet no token is returned: one that cannot be written to
  // the file is not handed out.
  EXPECT_EQ(relay_token(config, true), std::nullopt);
}

}  // namespace
}  // namespace tamboa::relay
