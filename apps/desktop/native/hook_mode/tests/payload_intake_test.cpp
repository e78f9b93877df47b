/*
 * Tests how the bytes of a hook payload become UTF-8 text. decode_payload picks the encoding from
 * a byte order mark or the pattern of zero bytes, then trims and converts. When text may have been
 * damaged on its way, fix_payload_encoding tries the named payload file first, then
 * ansi_round_trip on the text, and otherwise keeps what it got. The words for encodings and fixes
 * are checked last.
 */
#include "desktop/native/hook_mode/payload_intake.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tamboa::hook_mode {
namespace {

using namespace std::string_literals;

// Puts a zero byte after each character, which is UTF-16 only for ASCII input.
std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}
// The same with the zero byte first, as big-endian order needs.
std::string utf16be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

// A mark is looked at before any guessing. Without one, UTF-16 is assumed only for an even length
// of at least 8 bytes in which half of the odd bytes (little-endian) or even bytes (big-endian)
// are zero. What is left must be valid UTF-8, or the result is empty text marked as other.
TEST(DecodePayload, DetectsEachEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
    StdinEncoding encoding;
  };
  // In "a\0b\0cdef" two of the four odd bytes are zero, so it is little-endian and c, d join into
  // U+6463; with one zero it stays UTF-8. After a little-endian mark, the bytes 00 7B read as
  // U+7B00 even though the text was big-endian. A lone surrogate becomes U+FFFD, while D83D DE00
  // makes one emoji. Strings with zero bytes need the s suffix, or they would end at the first
  // zero.
  const Case cases[] = {
      {"empty", "", "", StdinEncoding::empty},
      {"single brace", "{", "{", StdinEncoding::utf8},
      {"plain utf8 trimmed", " \t{\"a\":\"\xC3\xA9\"}\n", "{\"a\":\"\xC3\xA9\"}", StdinEncoding::utf8},
      {"white space only", "  \r\n", "", StdinEncoding::utf8},
      {"bom", "\xEF\xBB\xBF {}", "{}", StdinEncoding::utf8_bom},
      {"bom with broken bytes", "\xEF\xBB\xBF{\xFF}", "{\xEF\xBF\xBD}", StdinEncoding::utf8_bom},
      {"broken bytes without bom", "{\xFF}", "", StdinEncoding::other},
      {"utf16le mark", "\xFF\xFE" + utf16le("{}"), "{}", StdinEncoding::utf16le},
      {"utf16be mark", "\xFE\xFF" + utf16be("{}"), "{}", StdinEncoding::utf16be},
      {"utf16le without mark", utf16le("{\"a\":1}"), "{\"a\":1}", StdinEncoding::utf16le},
      {"utf16be without mark", utf16be("{\"a\":1}"), "{\"a\":1}", StdinEncoding::utf16be},
      {"six bytes too short to detect", utf16le("{ }"), "{\0 \0}\0"s, StdinEncoding::utf8},
      {"odd trailing byte dropped", "\xFF\xFE" + utf16le("{}") + "x", "{}", StdinEncoding::utf16le},
      {"surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80", StdinEncoding::utf16le},
      {"unpaired surrogate", "\xFF\xFE\x3D\xD8{\0"s, "\xEF\xBF\xBD{", StdinEncoding::utf16le},
      {"unpaired low surrogate in big-endian", "\xFE\xFF\xDC\x00\x00{"s, "\xEF\xBF\xBD{", StdinEncoding::utf16be},
      {"high surrogate at the end", "\xFF\xFE{\0\x3D\xD8"s, "{\xEF\xBF\xBD", StdinEncoding::utf16le},
      {"marks alone", "\xFF\xFE", "", StdinEncoding::utf16le},
      {"utf16le mark before detection", "\xFF\xFE" + utf16be("{\"a\":1}"), "\xE7\xAC\x80\xE2\x88\x80\xE6\x84\x80\xE2\x88\x80\xE3\xA8\x80\xE3\x84\x80\xE7\xB4\x80", StdinEncoding::utf16le},
      {"bom before the utf16 marks", "\xEF\xBB\xBF\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD", StdinEncoding::utf8_bom},
      {"bom alone", "\xEF\xBB\xBF", "", StdinEncoding::utf8_bom},
      {"two bom bytes are not a mark", "\xEF\xBB", "", StdinEncoding::other},
      {"utf16le spaces trimmed", utf16le(" \t{}\r\n"), "{}", StdinEncoding::utf16le},
      {"eight bytes with half their odd bytes zero", "a\0b\0cdef"s, "ab\xE6\x91\xA3\xE6\x99\xA5", StdinEncoding::utf16le},
      {"eight bytes with one odd zero", "a\0bcdefg"s, "a\0bcdefg"s, StdinEncoding::utf8},
      {"big-endian needs half its even bytes zero", "\0a\0bcdef"s, "ab\xE6\x8D\xA4\xE6\x95\xA6", StdinEncoding::utf16be},
      {"odd length is never detected", utf16le("{\"a\":1}") + " ", utf16le("{\"a\":1}"), StdinEncoding::utf8},
      {"odd length that is not UTF-8", utf16le("{\"a\":1}") + "\xFF", "", StdinEncoding::other},
  };
  for (const auto& c : cases) {
    const auto got = decode_payload(c.bytes);
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.encoding, c.encoding) << c.name;
  }
}


// The text is encoded in the code page and the resulting bytes are read as UTF-8. In the first
// case U+00C3 and U+00A9 turn into the bytes C3 A9, which is é.
TEST(AnsiRoundTrip, RepairsTextReadInTheWrongCodePage) {
  // "é" written as UTF-8 and read as CP1252 arrives as "Ã©".
  EXPECT_EQ(ansi_round_trip("caf\xC3\x83\xC2\xA9", "CP1252"), "caf\xC3\xA9");
  // ASCII passes through unchanged.
  EXPECT_EQ(ansi_round_trip("{\"a\":1}", "CP1252"), "{\"a\":1}");
  // A character the code page lacks.
  EXPECT_EQ(ansi_round_trip("\xE2\x98\x83", "CP1252"), std::nullopt);
  // Bytes that are not UTF-8 after the trip: "é" alone is E9 in CP1252.
  EXPECT_EQ(ansi_round_trip("caf\xC3\xA9", "CP1252"), std::nullopt);
  // A UTF-8 locale makes the trip an identity.
  EXPECT_EQ(ansi_round_trip("caf\xC3\xA9", "UTF-8"), "caf\xC3\xA9");
  // An unknown code page gives no result instead of returning the text unchanged, so the caller
  // can tell that no trip was made.
  EXPECT_EQ(ansi_round_trip("x", "NO-SUCH-CODE-PAGE"), std::nullopt);
}

class PayloadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("intake-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode keeps the bytes as given. The stream is a temporary, closed at the end of its
  // statement, so the file is complete when the path is returned.
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(PayloadFile, FixChoosesFileThenRoundTripThenKeepsTheText) {
  const auto good = write("good.json", "\xFF\xFE" + utf16le("{\"x\":1}"));
  const auto empty = write("empty.json", "");
  // One byte over the limit is the smallest size that must be refused.
  const auto big = write("big.json", std::string(payload_limit + 1, ' '));
  // The link leads to the good file, so following it would show up as the fix "file" in place of
  // "ansi".
  const auto link = (dir_ / "link.json").string();
  std::filesystem::create_symlink(good, link);
  const auto folder = (dir_ / "folder.json").string();
  std::filesystem::create_directory(folder);

  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string text;
    std::string want_text;
    StdinEncoding want_encoding;
    EncodingFix want_fix;
  };
  // Each call passes utf16le as the encoding found so far. A fix by file reports the file's own
  // encoding, a round trip reports utf8, and none or skipped hands back the encoding and text
  // unchanged. Skipped covers empty text and text the code page cannot hold, such as the snowman.
  const Case cases[] = {
      {"no file named", std::nullopt, "{\"a\":1}", "{\"a\":1}", StdinEncoding::utf16le, EncodingFix::none},
      {"file read", good, "junk", "{\"x\":1}", StdinEncoding::utf16le, EncodingFix::file},
      {"empty file falls back", empty, "{}", "{}", StdinEncoding::utf8, EncodingFix::ansi},
      {"large file falls back", big, "{}", "{}", StdinEncoding::utf8, EncodingFix::ansi},
      {"link is not followed", link, "{}", "{}", StdinEncoding::utf8, EncodingFix::ansi},
      {"folder falls back", folder, "{}", "{}", StdinEncoding::utf8, EncodingFix::ansi},
      {"missing file falls back", (dir_ / "gone.json").string(), "caf\xC3\x83\xC2\xA9", "caf\xC3\xA9",
       StdinEncoding::utf8, EncodingFix::ansi},
      {"empty text skipped", empty, "", "", StdinEncoding::utf16le, EncodingFix::skipped},
      {"round trip fails", empty, "\xE2\x98\x83", "\xE2\x98\x83", StdinEncoding::utf16le, EncodingFix::skipped},
  };
  for (const auto& c : cases) {
    // The code page is named so that the expected text does not depend on the locale of the
    // machine running the test.
    const auto got = fix_payload_encoding(c.text, StdinEncoding::utf16le, c.file, "CP1252");
    EXPECT_EQ(got.text, c.want_text) << c.name;
    EXPECT_EQ(got.encoding, c.want_encoding) << c.name;
    EXPECT_EQ(got.fix, c.want_fix) << c.name;
  }
  // Without a code page the user's locale is used; plain ASCII survives any.
  const auto by_locale = fix_payload_encoding("{}", StdinEncoding::utf16le, empty);
  EXPECT_EQ(by_locale.text, "{}");
  EXPECT_EQ(by_locale.fix, EncodingFix::ansi);
}

TEST(EncodingWords, NameEveryValue) {
  EXPECT_EQ(encoding_word(StdinEncoding::utf8_bom), "utf8-bom");
  EXPECT_EQ(encoding_word(StdinEncoding::utf16be), "utf16be");
  EXPECT_EQ(fix_word(EncodingFix::skipped), "skipped");
  // Lists the encodings with their exact words, so renaming one fails here.
  const std::pair<StdinEncoding, const char*> encodings[] = {
      {StdinEncoding::empty, "empty"},     {StdinEncoding::utf8_bom, "utf8-bom"},
      {StdinEncoding::utf16le, "utf16le"}, {StdinEncoding::utf16be, "utf16be"},
      {StdinEncoding::utf8, "utf8"},       {StdinEncoding::other, "other"}};
  for (const auto& [encoding, word] : encodings) EXPECT_EQ(encoding_word(encoding), word);
  const std::pair<EncodingFix, const char*> fixes[] = {
      {EncodingFix::none, "none"}, {EncodingFix::file, "file"},
      {EncodingFix::ansi, "ansi"}, {EncodingFix::skipped, "skipped"}};
  for (const auto& [fix, word] : fixes) EXPECT_EQ(fix_word(fix), word);
}

}  // namespace
}  // namespace tamboa::hook_mode
