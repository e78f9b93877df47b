/*
 * Runs `decode` over three small argument structs and compares both the members it fills and the
 * exact error text. Each test walks a table of JSON texts, parsing each one and decoding it into a
 * fresh struct, so a value from one case cannot hide a failure in the next. The wording is
 * compared in full, so changing a message in the decoder means changing these tables too.
 */
#include "desktop/native/ipc/arguments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

namespace tamboa::ipc {
namespace {

// Two required texts, an optional text and a number. The order in `fields`, not the order of keys
// in the JSON, decides which error is reported first.
struct SampleArgs {
  std::string id;
  std::string choice;
  std::optional<std::string> message;
  double width = 0;
  static constexpr auto fields = std::tuple{field("id", &SampleArgs::id), field("choice", &SampleArgs::choice),
                                            field("message", &SampleArgs::message), field("width", &SampleArgs::width)};
};

TEST(Arguments, EachKindReadsInOrderAndExtraKeysAreIgnored) {
  struct Case {
    const char* args;
    std::optional<std::string> error;
  };
  // The fourth pair of faults shows the early stop: in {"id":5,"width":"x"} `id` has the wrong
  // type, `choice` is missing and `width` is a text, yet only `id` is reported. The accepted rows
  // cover a missing and a null `message`, an integer and a fractional `width`, and an unknown key.
  const Case cases[] = {
      {R"({"id":"a","choice":"allow","width":1})", std::nullopt},
      {R"({"id":"a","choice":"allow","message":null,"width":1.5,"extra":[]})", std::nullopt},
      {R"({"choice":"allow","width":1})", "invalid args `id` for command `decide`: command decide missing required key id"},
      {R"({"id":5,"width":"x"})", "invalid args `id` for command `decide`: invalid type: integer `5`, expected a string"},
      {R"({"id":"a","choice":"allow","message":7,"width":1})",
       "invalid args `message` for command `decide`: invalid type: integer `7`, expected a string"},
      {R"({"id":"a","choice":"allow","width":"x"})",
       "invalid args `width` for command `decide`: invalid type: string \"x\", expected f64"},
      {R"({"id":"a","choice":false,"width":1})",
       "invalid args `choice` for command `decide`: invalid type: boolean `false`, expected a string"},
  };
  for (const Case& c : cases) {
    SampleArgs args;
    EXPECT_EQ(decode(nlohmann::json::parse(c.args), "decide", args), c.error) << c.args;
  }
  // The table above compares errors only; this part checks that each value lands in its own
  // member.
  SampleArgs read;
  ASSERT_EQ(decode(nlohmann::json::parse(R"({"id":"a","choice":"deny","message":"m","width":2.5})"), "decide", read),
            std::nullopt);
  EXPECT_EQ((std::tuple{read.id, read.choice, read.message, read.width}),
            (std::tuple{std::string("a"), std::string("deny"), std::optional<std::string>("m"), 2.5}));
}

// The member starts as none, so a case expecting none covers both an absent value and a refused
// one; the error column tells them apart.
struct ByteArgs {
  std::optional<std::uint8_t> volume;
  static constexpr auto fields = std::tuple{field("volume", &ByteArgs::volume)};
};

TEST(Arguments, AnOptionalByteIsAWholeNumberFromZeroTo255) {
  struct Case {
    const char* args;
    std::optional<std::uint8_t> read;
    std::optional<std::string> error;
  };
  // 0 and 255 are the accepted ends, 256 and -1 their nearest neighbours outside. Parsing stores
  // 256 as unsigned and -1 as signed, so both range checks in `read_arg` are exercised.
  const Case cases[] = {
      {R"({})", std::nullopt, std::nullopt},
      {R"({"volume":null})", std::nullopt, std::nullopt},
      {R"({"volume":0})", 0, std::nullopt},
      {R"({"volume":255})", 255, std::nullopt},
      {R"({"volume":256})", std::nullopt, "invalid args `volume` for command `c`: invalid value: integer `256`, expected u8"},
      {R"({"volume":-1})", std::nullopt, "invalid args `volume` for command `c`: invalid value: integer `-1`, expected u8"},
      {R"({"volume":5.0})", std::nullopt, "invalid args `volume` for command `c`: invalid type: floating point `5.0`, expected u8"},
      {R"({"volume":true})", std::nullopt, "invalid args `volume` for command `c`: invalid type: boolean `true`, expected u8"},
  };
  for (const Case& c : cases) {
    ByteArgs args;
    EXPECT_EQ(decode(nlohmann::json::parse(c.args), "c", args), c.error) << c.args;
    EXPECT_EQ(args.volume, c.read) << c.args;
  }
  // JSON built from a C++ int holds 7 as a signed number, while parsed text would hold it as
  // unsigned. This is the one case here that takes a fitting value through the signed branch.
  ByteArgs from_signed;
  EXPECT_EQ(decode(nlohmann::json{{"volume", 7}}, "c", from_signed), std::nullopt);
  EXPECT_EQ(from_signed.volume, std::optional<std::uint8_t>(7));
}

// `offset` starts at 0, so the 0 expected in the refused rows shows that a failed read left the
// member untouched.
struct OffsetArgs {
  std::int32_t offset = 0;
  static constexpr auto fields = std::tuple{field("offsetSecs", &OffsetArgs::offset)};
};

TEST(Arguments, ASigned32BitIntegerRefusesFractionsAndWiderValues) {
  struct Case {
    const char* args;
    std::int32_t read;
    std::optional<std::string> error;
  };
  // Both ends of the range read, and one step past either end is an "invalid value". 3600.0 is an
  // "invalid type" although it is whole, because the check goes by how the number is stored.
  const Case cases[] = {
      {R"({"offsetSecs":-64801})", -64801, std::nullopt},
      {R"({"offsetSecs":2147483647})", 2147483647, std::nullopt},
      {R"({"offsetSecs":-2147483648})", -2147483648, std::nullopt},
      {R"({"offsetSecs":2147483648})", 0,
       "invalid args `offsetSecs` for command `c`: invalid value: integer `2147483648`, expected i32"},
      {R"({"offsetSecs":-2147483649})", 0,
       "invalid args `offsetSecs` for command `c`: invalid value: integer `-2147483649`, expected i32"},
      {R"({"offsetSecs":3600.0})", 0,
       "invalid args `offsetSecs` for command `c`: invalid type: floating point `3600.0`, expected i32"},
      {R"({"offsetSecs":"3600"})", 0,
       "invalid args `offsetSecs` for command `c`: invalid type: string \"3600\", expected i32"},
      {R"({})", 0, "invalid args `offsetSecs` for command `c`: command c missing required key offsetSecs"},
  };
  for (const Case& c : cases) {
    OffsetArgs args;
    EXPECT_EQ(decode(nlohmann::json::parse(c.args), "c", args), c.error) << c.args;
    EXPECT_EQ(args.offset, c.read) << c.args;
  }
}

}  // namespace
}  // namespace tamboa::ipc
