#include "platform/digest.hpp"
#include "adapters/live/fingerprint.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace tamboa {
namespace {

using json_text::Json;

// A broken literal must fail the test, not read past an empty optional.
Json parse(const char* text) { return json_text::parse(text).value_or(Json("unparsed")); }

TEST(Digest, Sha256MatchesKnownVectors) {
  EXPECT_EQ(digest::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Digest, RandomUuidIsVersion4WithVariantBits) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = digest::random_uuid_v4();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ((*id)[6] >> 4, 4);
    EXPECT_EQ((*id)[8] & 0xc0, 0x80);
    const auto hex = digest::uuid_simple(*id);
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    seen.insert(hex);
  }
  EXPECT_EQ(seen.size(), 64u);
}

// Expected digests are sha256sum of the exact bytes shown beside them.
TEST(Fingerprint, HashesTrimmedPartsAndSortedCompactJson) {
  // s \n Bash \n {"command":"ls"}
  EXPECT_EQ(live::request_fingerprint(" s ", "Bash\u3000", parse(R"({"command":"ls"})")),
            "b39bc5af39ac604a4005deba067658f06d2a9f3433c4a552953dcea59163ac41");
  EXPECT_FALSE(live::request_fingerprint(" \t", "Bash", Json::object()).has_value());
  EXPECT_FALSE(live::request_fingerprint("s", "", Json::object()).has_value());
}

TEST(Fingerprint, PayloadReadsTopLevelMembersOnly) {
  struct Row {
    const char* payload;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      // abc \n Edit \n {"B":null,"_":1.5,"b":[1,"é"],"file_path":"a.txt"}
      {R"({"session_id":"abc","tool_name":"Edit",
           "tool_input":{"file_path":"a.txt","b":[1,"\u00e9"],"_":1.5,"B":null}})",
       "db3d3b9d88748d9449e6d877832487ddca22f04f52411c08c5ee5e48d5531b1e"},
      // s1 \n Read \n "x"  (camel-case spellings as fallbacks)
      {R"({"session_id":"s1","toolName":"Read","toolInput":"x"})",
       "b86c0516a1980cc26074498ae8cc084917d5e95ad558c5149668d796056cd3da"},
      // s1 \n T \n null  (no input at all)
      {R"({"session_id":"s1","tool_name":"T"})",
       "7911d9c245b80bcd2e2e4f35bf4633c27e8dbb4cbe604095306331b4fe570348"},
      // a present tool_input wins even when it is null
      {R"({"session_id":"s1","tool_name":"T","tool_input":null,"toolInput":{"a":1}})",
       "7911d9c245b80bcd2e2e4f35bf4633c27e8dbb4cbe604095306331b4fe570348"},
      {R"({"sessionId":"s1","tool_name":"T"})", std::nullopt},
      {R"({"session_id":7,"tool_name":"T"})", std::nullopt},
      {R"({"session_id":"  ","tool_name":"T"})", std::nullopt},
      {R"({"session_id":"s1"})", std::nullopt},
      // a tool_name that is not a string is not replaced by toolName
      {R"({"session_id":"s1","tool_name":3,"toolName":"T"})", std::nullopt},
      {R"({"x":{"session_id":"s1","tool_name":"T"}})", std::nullopt},
      {R"(["session_id","s1"])", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(live::payload_fingerprint(parse(row.payload)), row.expected) << row.payload;
  }
}

}  // namespace
}  // namespace tamboa
