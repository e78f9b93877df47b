// bridge.json at start-up, on real files in a temporary configuration folder.
#include "desktop/native/app/bridge_credentials.hpp"

#include "bridge/config/stored_bridge.hpp"
#include "bridge/diag/log_writer.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;

// 64 hexadecimal characters, the length a valid token has; the damaged cases below are one short
// or end in a letter outside the range.
const std::string good_token(64, 'a');

// Whole files are compared with this text after a port is saved, so the key order, the two-space
// indent and the absent final newline all matter.
std::string record(int port, const std::string& token) {
  return "{\n  \"port\": " + std::to_string(port) + ",\n  \"token\": \"" + token + "\"\n}";
}

class BridgeCredentials : public testing::TempHome {
 protected:
  fs::path file() const { return config / "bridge.json"; }
  void put(const std::string& bytes) {
    fs::create_directories(config);
    write_bytes(file(), bytes);
  }
  // Flushes first, because lines still queued in the writer would be missing from the file.
  std::string dorvel_log() {
    diag::flush_logs();
    return read_bytes(config / "logs" / "dorvel.log");
  }
};

TEST_F(BridgeCredentials, MissingFileIsMadePrivateWithPortZeroAndANewToken) {
  const auto loaded = load_bridge_credentials(config);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->source, CredentialsSource::created);
  EXPECT_EQ(loaded->stored.port, 0);
  EXPECT_TRUE(config::is_valid_token(loaded->stored.token));
  // A new token uses lower case only, although a stored one may also hold capitals, as the next
  // test shows.
  EXPECT_EQ(loaded->stored.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(read_bytes(file()), config::stored_bridge_json(loaded->stored));
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(mode_of(config), 0700u);

  // The second load must find the record the first one wrote, with the same token, and not make
  // another.
  const auto again = load_bridge_credentials(config);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->source, CredentialsSource::existing);
  EXPECT_EQ(again->stored, loaded->stored);
}

// Swapped keys, a capital token of 32 + 32 characters and an unknown key are all accepted. The
// file must stay byte for byte as it was, so loading may not normalise it.
TEST_F(BridgeCredentials, GoodFileIsReadAndNeverRewritten) {
  const std::string upper = std::string(32, 'A') + std::string(32, '9');
  const std::string bytes = "{\"token\": \"" + upper + "\", \"port\": 43117, \"extra\": 1}";
  put(bytes);
  const auto loaded = load_bridge_credentials(config);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->source, CredentialsSource::existing);
  EXPECT_EQ(loaded->stored, (config::StoredBridge{43117, upper}));
  EXPECT_EQ(read_bytes(file()), bytes);
}

TEST_F(BridgeCredentials, DamagedFileIsMovedAsideAndReplaced) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each case breaks one thing: a text cut off inside the token, 63 characters instead of 64, a g
  // as the 64th, a port above 65535, bytes that are no UTF-8, and no bytes at all.
  const Case cases[] = {
      {"not json", "{\"port\": 1, \"token\": \"" + std::string(40, 'b')},
      {"token of 63", record(5000, std::string(63, 'a'))},
      {"token not hex", record(5000, std::string(63, 'a') + "g")},
      {"port too large", record(70000, good_token)},
      {"not utf-8", "{\"port\": 1, \"token\": \"\xff\xfe\"}"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Frees the plain name. With an earlier copy in place this round's file would be moved to
    // bridge.json.bad.2 and the comparison below would read the old one.
    fs::remove(config / "bridge.json.bad");
    put(c.bytes);
    const auto loaded = load_bridge_credentials(config);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->source, CredentialsSource::replaced);
    EXPECT_EQ(loaded->stored.port, 0);
    EXPECT_TRUE(config::is_valid_token(loaded->stored.token));
    EXPECT_EQ(read_bytes(config / "bridge.json.bad"), c.bytes);
    EXPECT_EQ(read_bytes(file()), config::stored_bridge_json(loaded->stored));
    EXPECT_EQ(mode_of(file()), 0600u);
  }
  // Read once after the loop, as the log gathers the reasons of all the cases.
  const auto log = dorvel_log();
  EXPECT_NE(log.find("bridge-credentials moved-aside to=bridge.json.bad reason=not-a-record"), std::string::npos)
      << log;
  EXPECT_NE(log.find("reason=bad-token"), std::string::npos) << log;
  EXPECT_NE(log.find("reason=not-utf8"), std::string::npos) << log;
  // The log never quotes the file, which holds the token.
  EXPECT_EQ(log.find(std::string(40, 'b')), std::string::npos) << log;
}

// The first damaged file takes the plain .bad name and the next one gets .2, so neither is lost.
TEST_F(BridgeCredentials, EarlierBadCopiesAreKept) {
  put("first");
  ASSERT_TRUE(load_bridge_credentials(config));
  // Overwrites the fresh record from the first load, so that the second load has something damaged
  // to move.
  write_bytes(file(), "second");
  ASSERT_TRUE(load_bridge_credentials(config));
  EXPECT_EQ(read_bytes(config / "bridge.json.bad"), "first");
  EXPECT_EQ(read_bytes(config / "bridge.json.bad.2"), "second");
}

// The parent is a plain file, so no folder can be created below it and the load returns an error
// instead of credentials.
TEST_F(BridgeCredentials, FolderThatCannotBeMadeFails) {
  write_bytes(home / "plain-file", "x");
  EXPECT_FALSE(load_bridge_credentials(home / "plain-file" / "config"));
}

TEST_F(BridgeCredentials, LockFailureAsksForTheLockNotice) {
  StartupNotice notice;
  put(record(0, good_token));
  fs::permissions(file(), fs::perms(0644));
  lock_bridge_file(config, notice);
  // The mode went from 0644 to 0600, so there is nothing to tell the user and the notice stays
  // empty.
  EXPECT_FALSE(notice.key);
  EXPECT_EQ(mode_of(file()), 0600u);

  // A link is not restricted (the hook program still follows it).
  write_bytes(home / "elsewhere.json", record(0, good_token));
  fs::remove(file());
  fs::create_symlink(home / "elsewhere.json", file());
  lock_bridge_file(config, notice);
  EXPECT_EQ(notice_text_key(notice), "err.lockSettings");
}

// The token comes from the file and only the port changes. The result is an error when there is
// one, so false means saved.
TEST_F(BridgeCredentials, SavedPortKeepsTheTokenOnDisk) {
  const std::string other(64, 'c');
  put(record(0, other));
  ASSERT_FALSE(save_bound_port(config, 41234));
  EXPECT_EQ(read_bytes(file()), record(41234, other));
  EXPECT_EQ(mode_of(file()), 0600u);

  // Without a readable record there is no token to keep, so a damaged or missing file is an error
  // and no new record is made.
  put("{broken");
  EXPECT_TRUE(save_bound_port(config, 1));
  fs::remove(file());
  EXPECT_TRUE(save_bound_port(config, 1));
}

// A stored port of 0 means no agent was given one yet, so the check is not made and no notice
// appears, even with endpoint_ok false. With 5000 stored and 41000 bound, the check runs and a
// false answer raises err.newPort.
TEST_F(BridgeCredentials, NewPortNoticeOnlyWhenTheAgentsCannotFollow) {
  struct Case {
    const char* name;
    std::uint16_t stored;
    bool endpoint_ok;
    std::optional<NoticeKey> before;
    std::optional<std::string_view> notice;
    bool checked;
  };
  const Case cases[] = {
      {"first run", 0, false, std::nullopt, std::nullopt, false},
      {"entries followed", 5000, true, std::nullopt, std::nullopt, true},
      {"entries could not follow", 5000, false, std::nullopt, "err.newPort", true},
      {"port notice wins over the lock notice", 5000, false, NoticeKey::lock_settings, "err.newPort", true},
      {"lock notice stays when the entries followed", 5000, true, NoticeKey::lock_settings, "err.lockSettings",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(record(c.stored, good_token));
    // Starts from the notice an earlier step may have left, to show which of the two remains.
    StartupNotice notice{c.before};
    bool checked = false;
    const auto saved = record_bound_port(config, c.stored, 41000, notice, [&] {
      checked = true;
      return c.endpoint_ok;
    });
    ASSERT_FALSE(saved);
    EXPECT_EQ(read_bytes(file()), record(41000, good_token));
    EXPECT_EQ(notice_text_key(notice), c.notice);
    EXPECT_EQ(checked, c.checked);
  }
}

// The folder exists but bridge.json does not, so saving fails. The notice stays empty although the
// check would answer false.
TEST_F(BridgeCredentials, PortThatCannotBeSavedIsAnError) {
  StartupNotice notice;
  fs::create_directories(config);
  EXPECT_TRUE(record_bound_port(config, 5000, 41000, notice, [] { return false; }));
  EXPECT_FALSE(notice.key);
}

// The new-port notice outranks the lock notice in whichever order they are raised.
TEST(BridgeNotice, HigherRankStays) {
  StartupNotice notice;
  raise_notice(notice, NoticeKey::new_port);
  raise_notice(notice, NoticeKey::lock_settings);
  EXPECT_EQ(notice_text_key(notice), "err.newPort");
  StartupNotice other;
  raise_notice(other, NoticeKey::lock_settings);
  EXPECT_EQ(notice_text_key(other), "err.lockSettings");
  raise_notice(other, NoticeKey::new_port);
  EXPECT_EQ(notice_text_key(other), "err.newPort");
  EXPECT_FALSE(notice_text_key(StartupNotice{}));
}

}  // namespace
}  // namespace tamboa::app
