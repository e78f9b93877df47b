/*
 * Follows a port and token from creation to the file and back: new_token makes the token,
 * stored_bridge_json lays out the text, parse_stored_bridge reads it, and read_stored_bridge adds
 * the file access and the token check. The parser alone accepts tokens such as "t", so rows with
 * short tokens call it directly. Refusals are values that carry a message.
 */
#include "bridge/config/stored_bridge.hpp"

#include <sys/stat.h>

#include "bridge/config/secure_file.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa {
namespace {

using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;

// Valid as it stands; the bad tokens below are cut from it.
const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(StoredBridge, NewTokensAre64LowerCaseHexDigits) {
  const std::string a = config::new_token();
  const std::string b = config::new_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(config::is_valid_token(a));
}

TEST(StoredBridge, ChecksTokens) {
  // Upper case passes although new_token writes lower case only. Dropping one digit gives 63 and
  // adding one gives 65, both refused; with "g" the length is 64 again, so only the digit check
  // can refuse it.
  const std::pair<std::string, bool> rows[] = {
      {token, true},
      {"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", true},
      {token.substr(1), false},
      {token + "0", false},
      {token.substr(1) + "g", false},
      {"", false},
      {token.substr(2) + "\u00e9", false},  // 64 bytes, not 64 digits
  };
  for (const auto& [t, want] : rows) EXPECT_EQ(config::is_valid_token(t), want) << t;
}

TEST(StoredBridge, WritesTheExactBytes) {
  EXPECT_EQ(config::stored_bridge_json({0, token}),
            "{\n  \"port\": 0,\n  \"token\": \"" + token + "\"\n}");
  // The writer escapes a quote rather than refusing the token, so the text stays valid JSON.
  EXPECT_EQ(config::stored_bridge_json({65535, "a\"b"}),
            "{\n  \"port\": 65535,\n  \"token\": \"a\\\"b\"\n}");
}

TEST(StoredBridge, ParsesTheWrittenAndTheToleratedForms) {
  // Fields may come in either order, and unknown ones are skipped even when repeated or holding a
  // port of their own. An array is read by position, port first.
  const std::pair<std::string, config::StoredBridge> rows[] = {
      {config::stored_bridge_json({4000, token}), {4000, token}},
      {R"({"token":"t","port":1})", {1, "t"}},
      {R"({"port":0,"extra":{"port":"x"},"token":"t","extra":1})", {0, "t"}},
      {"  \n[65535, \"t\"]\t\n", {65535, "t"}},
      {"{\"port\":7,\"token\":\"ABC\"}\r\n", {7, "ABC"}},
  };
  for (const auto& [bytes, want] : rows) {
    const auto got = config::parse_stored_bridge(bytes);
    ASSERT_TRUE(got) << bytes << ": " << got.error().message;
    EXPECT_EQ(*got, want) << bytes;
  }
}

TEST(StoredBridge, RefusesWithAMessageNamingTheProblem) {
  using namespace std::string_literals;
  // 65536 is one past the largest port but still a whole number, so its value is wrong; 1.0 is
  // wrong by type. The s suffix keeps the bytes after a NUL: without it the first such row would
  // end at the closing brace and parse.
  const std::pair<std::string, std::string> rows[] = {
      {R"({"port":"4000","token":"t"})", "invalid type"},
      {R"({"port":65536,"token":"t"})", "invalid value"},
      {R"({"port":-1,"token":"t"})", "invalid value"},
      {R"({"port":1.0,"token":"t"})", "invalid type"},
      {R"({"port":1,"token":5})", "invalid type"},
      {R"({"port":1,"token":null})", "invalid type"},
      {R"({"token":"t"})", "missing field `port`"},
      {R"({"port":1})", "missing field `token`"},
      {R"({"port":1,"token":"t","port":2})", "duplicate field `port`"},
      {R"({"token":"a","port":1,"token":"b"})", "duplicate field `token`"},
      {R"({"port":1,"token":"t"} x)", "trailing characters"},
      {R"({"port":1,"token":"t"}{})", "trailing characters"},
      {R"([1,"t",3])", "invalid length"},
      {R"([1])", "invalid length"},
      {R"("text")", "invalid type"},
      {"", "invalid JSON"},
      {"{\"port\":1,", "invalid JSON"},
      {"\xEF\xBB\xBF{\"port\":1,\"token\":\"t\"}", "invalid JSON"},
      {"{\"port\":1,\"token\":\"t\"}\0junk"s, "trailing characters"},
      {"{\"port\":1,\"token\":\"t\"} \0"s, "trailing characters"},
      {"{\"port\":1,\"token\":\"t\0\"}"s, "invalid JSON"},
  };
  for (const auto& [bytes, want] : rows) {
    const auto got = config::parse_stored_bridge(bytes);
    EXPECT_FALSE(got) << bytes;
    EXPECT_NE(got.error().message.find(want), std::string::npos)
        << bytes << ": " << got.error().message;
  }
}

class BridgeFile : public testing::TempHome {
 protected:
  // Here config alone is the inherited folder path, while config:: still names the namespace,
  // since lookup before :: ignores variables.
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
    path = config / config::stored_bridge_file;
  }
  std::filesystem::path path;
};

TEST_F(BridgeFile, IsWrittenPrivateFromTheStartAndReadBack) {
  const config::StoredBridge bridge{0, config::new_token()};
  ASSERT_FALSE(config::write_file(path, config::stored_bridge_json(bridge)));
  EXPECT_EQ(read_bytes(path), config::stored_bridge_json(bridge));
  EXPECT_EQ(mode_of(path), 0600u);
  const auto back = config::read_stored_bridge(path);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, bridge);

  // The port rewrite keeps the token and leaves no temporary file behind.
  ASSERT_FALSE(config::write_file(path, config::stored_bridge_json({51234, bridge.token})));
  EXPECT_EQ(config::read_stored_bridge(path), (config::StoredBridge{51234, bridge.token}));
  // The whole listing is compared, so a leftover file of any name fails the test.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(config)) {
    names.push_back(e.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"bridge.json"});
}

TEST_F(BridgeFile, BadFilesAreRefusedAndLeftUntouched) {
  // The first two are well-formed JSON that only the token check refuses; the third has a good
  // token and fails on the port.
  const std::string bad[] = {
      config::stored_bridge_json({1, token.substr(1)}),        // 63 characters
      config::stored_bridge_json({1, token.substr(1) + "g"}),  // not hexadecimal
      "{\n  \"port\": 65536,\n  \"token\": \"" + token + "\"\n}",
      "not json",
  };
  for (const auto& bytes : bad) {
    // 0640 differs from the 0600 that write_file gives, so a read that rewrote or restricted the
    // file would show.
    write_bytes(path, bytes);
    ::chmod(path.c_str(), 0640);
    EXPECT_FALSE(config::read_stored_bridge(path)) << bytes;
    EXPECT_EQ(read_bytes(path), bytes);
    EXPECT_EQ(mode_of(path), 0640u);
  }
  std::filesystem::remove(path);
  const auto missing = config::read_stored_bridge(path);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace tamboa
