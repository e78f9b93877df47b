/*
 * Runs tables of inputs and expected results against the text helpers and the JSON helpers. Many
 * inputs are broken UTF-8 on purpose, because a helper has to give one defined result for those
 * too. The text cases pin down what counts as a character, a blank or a word, and the JSON cases
 * build on the same repair of broken bytes. Parsing answers with an optional that is empty on
 * failure. No case leaves state behind for another, so they can run in any order.
 */
#include "platform/json_text.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tamboa {
namespace {

// Trimming works on bytes from both ends, so the rows mix multi-byte spaces with broken sequences.
// In the row of four stray continuations, the closing U+3000 goes, but the bytes before it decode
// to no space and stay.
TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  const std::pair<std::string, std::string> rows[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a", "a"},
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x\u0085", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not White_Space
      {"\ufeffx", "\ufeffx"},
      {"   ", ""},
      {"", ""},
      {" \xff ", "\xff"},
      {"\xe2\x80 ", "\xe2\x80"},  // a cut sequence is kept, not eaten
      {" \x80\x80\x80\x80\xe3\x80\x80", "\x80\x80\x80\x80"},  // stray continuations before a space
      {"a\xe3\x80\x80\xe3\x80", "a\xe3\x80\x80\xe3\x80"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(text::trim(in), out) << in;
  EXPECT_TRUE(text::is_blank(" \u3000\n"));
  EXPECT_FALSE(text::is_blank(" . "));
}

TEST(Text, LowerCaseIsAsciiOnly) {
  // U+212A is the Kelvin sign, which full Unicode lowering would turn into a plain k. Here it and
  // U+00C4 must come back unchanged.
  EXPECT_EQ(text::ascii_lower("AbC-Z\u00c4\u212a"), "abc-z\u00c4\u212a");
}

TEST(Text, WholeAsciiWords) {
  const struct {
    const char* text;
    const char* word;
    bool found;
  } rows[] = {
      {"curl x", "curl", true},     {"x-curl", "curl", true},   {"a/curl;b", "curl", true},
      {"curlx", "curl", false},     {"xcurl", "curl", false},   {"curl2", "curl", false},
      {"xcurl curl", "curl", true},  // a later whole occurrence still counts
      {"\u00e9rm", "rm", true},      // non-ASCII bytes separate words
      {"", "rm", false},            {"rm", "", false},
  };
  // The empty word must be refused explicitly, since a plain substring search finds it in every
  // text.
  for (const auto& row : rows) EXPECT_EQ(text::has_ascii_word(row.text, row.word), row.found) << row.text;
}

TEST(Text, CountsAndClipsScalarValues) {
  EXPECT_EQ(text::char_count(""), 0u);
  EXPECT_EQ(text::char_count("h\u00e9\u4e16\U0001F600"), 4u);
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, the b would join the escape before it.
  EXPECT_EQ(text::char_count("a\xff\xfe" "b"), 4u);
  EXPECT_EQ(text::char_count("\xe4\xb8"), 2u);  // a cut sequence: each byte stands alone
  EXPECT_EQ(text::char_count("\xc0\x80"), 2u);  // overlong form
  EXPECT_EQ(text::char_count("\xed\xa0\x80"), 3u);  // surrogate
  // The three kept characters take 1, 2 and 3 bytes, so the result is the first 6 bytes and the
  // four-byte emoji is left out whole.
  EXPECT_EQ(text::clip_chars("h\u00e9\u4e16\U0001F600", 3), "h\u00e9\u4e16");
  EXPECT_EQ(text::clip_chars("\U0001F600\U0001F600", 1), "\U0001F600");
  EXPECT_EQ(text::clip_chars("abc", 10), "abc");
  EXPECT_EQ(text::clip_chars("abc", 0), "");
}

TEST(Text, ValidUtf8ReplacesBrokenBytes) {
  EXPECT_EQ(text::valid_utf8("ok \u00e9"), "ok \u00e9");
  EXPECT_EQ(text::valid_utf8("a\xff" "b"), "a\ufffd" "b");
  // char_count gives 2 for these same bytes, so a text can have fewer characters after its repair
  // than before it.
  EXPECT_EQ(text::valid_utf8("\xe4\xb8"), "\ufffd");  // one broken sequence, one replacement
}

TEST(Text, DecimalsWithinTheirLimit) {
  // The limits are tested in pairs, the last value that fits and the first that does not, such as
  // 65535 and 65536. An empty optional differs from a parsed 0, which the first row needs.
  const struct {
    std::string_view in;
    std::uint64_t max;
    std::optional<std::uint64_t> out;
  } rows[] = {
      {"0", UINT64_MAX, 0},
      {"+42", UINT64_MAX, 42},
      {"0007", UINT64_MAX, 7},
      {"4294967295", UINT32_MAX, UINT32_MAX},
      {"4294967296", UINT32_MAX, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999", UINT64_MAX, std::nullopt},
      {"65535", 65535, 65535},
      {"65536", 65535, std::nullopt},
      {"", UINT64_MAX, std::nullopt},
      {"+", UINT64_MAX, std::nullopt},
      {"++1", UINT64_MAX, std::nullopt},
      {"-1", UINT64_MAX, std::nullopt},
      {" 1", UINT64_MAX, std::nullopt},
      {"1.0", UINT64_MAX, std::nullopt},
      {"\u0661", UINT64_MAX, std::nullopt},  // an Arabic-Indic one
  };
  for (const auto& row : rows) EXPECT_EQ(text::parse_decimal(row.in, row.max), row.out) << row.in;
}

// One U+FFFD per maximal subpart of a broken sequence, as the Unicode
// standard's practice (and every agent's own decoder) has it.
TEST(Text, ValidUtf8ReplacesEachMaximalSubpartOnce) {
  // The row F1 80 80 E1 80 C2 shows the rule: F1 80 80 starts a four-byte form, E1 80 a three-byte
  // form and C2 a two-byte form. Each is cut short by what follows, so six bytes become three
  // replacements.
  const struct {
    std::string_view in, out;
  } rows[] = {
      {"\xE2\x82\x41", "\uFFFD" "A"},                 // truncated three-byte, then ASCII
      {"\xF0\x9F\x98", "\uFFFD"},                      // truncated four-byte at the end
      {"\xC0\xAF", "\uFFFD\uFFFD"},                     // overlong lead: each byte alone
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},          // surrogate: ED takes only 80..9F
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},          // E0 takes only A0..BF
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF1\x80\x80\xE1\x80\xC2", "\uFFFD\uFFFD\uFFFD"},
      {"\x80\xBF", "\uFFFD\uFFFD"},                     // stray continuations
      {"a\xE2\x82\xAC" "b", "a\u20AC" "b"},              // valid stays
  };
  for (const auto& row : rows) EXPECT_EQ(text::valid_utf8(row.in), row.out) << row.out;
}

TEST(JsonText, ALeadingByteOrderMarkIsNotJson) {
  // nlohmann's parser skips one such mark at the start by itself, so a plain call to it would
  // accept this text.
  EXPECT_FALSE(json_text::parse("\xEF\xBB\xBF{}"));
  EXPECT_FALSE(json_text::parse("\xEF\xBB\xBF\xEF\xBB\xBF{\"a\":1}"));
  EXPECT_TRUE(json_text::parse(" {\"a\":\"\xEF\xBB\xBF\"}"));  // inside a string it is a letter
}

TEST(JsonText, CompactSortsKeysByByte) {
  auto v = *json_text::parse(R"({"b":1,"B":[true,null],"a":{"z":"x","y":"\u00e9"},"_":1.5})");
  EXPECT_EQ(json_text::compact(v), "{\"B\":[true,null],\"_\":1.5,\"a\":{\"y\":\"\u00e9\",\"z\":\"x\"},\"b\":1}");
}

TEST(JsonText, QuoteWritesEveryTextAsTheJsonLibraryWould) {
  // The row with a NUL gives its length, 9, because the constructor without one would stop at the
  // NUL. DEL is written as it is, while the control characters below 32 are escaped.
  const std::pair<std::string, std::string> rows[] = {
      {"", R"("")"},
      {"bench-7 /tmp/work ls -la ~{}[]", R"("bench-7 /tmp/work ls -la ~{}[]")"},
      {"a\"b", R"("a\"b")"},
      {"C:\\Work", R"("C:\\Work")"},
      {"line\nnext\ttab\r", R"("line\nnext\ttab\r")"},
      {std::string("nul\0one\x01\x1f", 9), R"("nul\u0000one\u0001\u001f")"},
      {"del\x7f", "\"del\x7f\""},
      {"caf\u00e9 \U0001F600", "\"caf\u00e9 \U0001F600\""},
      {"cut \xe2\x80", "\"cut \ufffd\""},
      {"x\xffy", "\"x\ufffdy\""},
  };
  for (const auto& [text, quoted] : rows) {
    EXPECT_EQ(json_text::quote(text), quoted) << text;
  }
}

TEST(JsonText, BrokenInputNeverThrows) {
  EXPECT_FALSE(json_text::parse("").has_value());
  EXPECT_FALSE(json_text::parse("{").has_value());
  EXPECT_FALSE(json_text::parse("{\"a\":1} trailing").has_value());
  // The length 12 covers the 7 bytes of JSON, the NUL and the 4 bytes after it, so a NUL must not
  // pass for the end of the text.
  EXPECT_FALSE(json_text::parse(std::string("{\"a\":1}\0junk", 12)).has_value());
  const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The innermost array is empty, so max_depth arrays are allowed as long as the last one holds
  // nothing.
  EXPECT_TRUE(json_text::parse(nested(json_text::max_depth)).has_value());
  EXPECT_FALSE(json_text::parse(nested(json_text::max_depth + 1)).has_value());
  EXPECT_FALSE(json_text::parse(nested(200000)).has_value());
  const auto repaired = json_text::parse("{\"a\":\"x\xffy\"}");
  ASSERT_TRUE(repaired.has_value());
  EXPECT_EQ((*repaired)["a"], "x\ufffdy");
  // This value is built directly and never went through the repair in parse. The library's own
  // dump throws on such bytes by default, so compact has to deal with them.
  json_text::Json bad = std::string("\xff");
  EXPECT_EQ(json_text::compact(bad), "\"\ufffd\"");
}

// The depth counts arrays and objects around a value, whatever the value
// is, and never brackets inside strings.
TEST(JsonText, TheDepthLimitCountsWhatHoldsAValue) {
  // A value may have at most d - 1 arrays or objects around it. An empty container inside d - 1
  // others is itself the d-th and passes, but a number inside d of them does not.
  const int d = json_text::max_depth;
  const auto around = [](int levels, const std::string& inner) {
    return std::string(levels, '[') + inner + std::string(levels, ']');
  };
  const auto objects = [](int levels, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"k\": ";
    text += inner;
    for (int i = 0; i < levels; ++i) text += " }";
    return text;
  };
  // The row with "[] , \"a\"" checks that a closed array gives its level back, so the string after
  // it is again at d - 1. The row with an escaped quote checks that the quote does not end the
  // string and expose the brackets behind it.
  const std::pair<std::string, bool> rows[] = {
      {around(d - 1, "1"), true},
      {around(d, "1"), false},
      {around(d, "\"x\""), false},
      {around(d, "{}"), false},
      {around(d - 1, "{}"), true},
      {around(d - 1, "\"[[[[{{\\\"]]\""), true},
      {around(d - 1, "[] , \"a\""), true},
      {objects(d - 1, "true"), true},
      {objects(d, "true"), false},
      {objects(d - 1, "{}"), true},
      {"\"" + std::string(2 * d, '[') + "\"", true},
      {"[" + std::string(d, '{') + "]", false},
  };
  for (const auto& [text, parses] : rows) {
    // Only the first 40 bytes are printed, since a row grows with the depth limit.
    EXPECT_EQ(json_text::parse(text).has_value(), parses) << text.substr(0, 40) << "... " << text.size() << " bytes";
  }
}

// Node cuts a string between the two halves of an emoji and writes the
// half it kept as an escape; that half reads as U+FFFD.
TEST(JsonText, ALoneSurrogateEscapeReadsAsTheReplacementCharacter) {
  // A pair joins as 0x10000 + (0xD83D - 0xD800) * 0x400 + (0xDE00 - 0xDC00) = 0x1F600. In the row
  // with two high halves the first has no low half after it and is replaced, while the second
  // joins the third escape.
  const std::pair<const char*, const char*> rows[] = {
      {R"({"a":"cut \ud83d"})", "cut \ufffd"},
      {R"({"a":"\uDE00 tail"})", "\ufffd tail"},
      {R"({"a":"\ud83d\ud83d\ude00"})", "\ufffd\U0001F600"},  // the second high half finds its pair
      {R"({"a":"\ud83d\u0041"})", "\ufffdA"},
      {R"({"a":"\ud83d\ude00"})", "\U0001F600"},  // a whole pair stays
      {R"({"a":"\\ud83d"})", "\\ud83d"},        // an escaped backslash, then letters
      {"{\"a\":\"x\\ud83d\",\"b\":\"\\u00e9\xff\"}", "x\ufffd"},  // and a broken byte
  };
  for (const auto& [in, a] : rows) {
    const auto got = json_text::parse(in);
    // This must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(got.has_value()) << in;
    EXPECT_EQ((*got)["a"], a) << in;
  }
  // The other key of the same document shows that both repairs work in one text: the escape of a
  // whole letter is kept and the raw broken byte after it is replaced.
  EXPECT_EQ((*json_text::parse("{\"a\":\"x\\ud83d\",\"b\":\"\\u00e9\xff\"}"))["b"], "\u00e9\ufffd");
  EXPECT_FALSE(json_text::parse(R"({"a":"\ud83d)").has_value());  // still no JSON
  // The repair works on the raw text and does not need valid JSON: here the last quote is escaped,
  // so the string never ends. The lone half is replaced by another escape and the backslash after
  // it keeps its quote.
  EXPECT_EQ(json_text::repaired(R"("\ud83d\")"), R"("\uFFFD\")");
}

TEST(JsonText, ObjectWriterKeepsGivenOrder) {
  json_text::ObjectWriter w;
  // The writer's own keys stay in call order, z before a, while the nested value is a library
  // object that sorts its keys, so x comes before y.
  w.str("z", "a\"b\n").number("a", -3).boolean("m", true).null("n").value("o", json_text::Json::object({{"y", 1}, {"x", 2}}));
  EXPECT_EQ(w.finish(), R"({"z":"a\"b\n","a":-3,"m":true,"n":null,"o":{"x":2,"y":1}})");
  EXPECT_EQ(json_text::ObjectWriter().finish(), "{}");
}

TEST(JsonText, ArrayWriterKeepsGivenOrder) {
  json_text::ArrayWriter w;
  w.str("a\"b\xff").number(-3).boolean(false).null().value(json_text::Json::object({{"y", 1}, {"x", 2}}));
  // raw takes JSON that is already written and puts it in without quoting it, which is how
  // finished writers nest.
  w.raw(json_text::ObjectWriter().str("k", "v").finish()).raw(json_text::ArrayWriter().finish());
  EXPECT_EQ(w.finish(), "[\"a\\\"b\ufffd\",-3,false,null,{\"x\":2,\"y\":1},{\"k\":\"v\"},[]]");
  EXPECT_EQ(json_text::ArrayWriter().finish(), "[]");
}

}  // namespace
}  // namespace tamboa
