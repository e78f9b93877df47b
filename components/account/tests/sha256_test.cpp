/*
 * Compares the two digest helpers with fixed digests, and the parts form also with the plain form
 * over the same bytes joined by hand.
 */
#include "account/util/sha256.hpp"

#include <gtest/gtest.h>

namespace tamboa::account::util {
namespace {

TEST(Sha256, FipsVectors) {
  struct Row {
    std::string input;
    const char* digest;
  };
  const Row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The message is cut to 20 characters, so a failure on the million-byte row stays readable.
  for (const auto& row : rows) EXPECT_EQ(sha256_hex(row.input), row.digest) << row.input.substr(0, 20);
}

TEST(Sha256, PartsEndEachWithAZeroByte) {
  const std::string abc = sha256_hex_parts({"abc"});
  EXPECT_EQ(abc, "dc1114cd074914bd872cc1f9a23ec910ea2203bc79779ab2e17da25782a624fc");
  // The explicit length 4 keeps the zero byte at the end, which a conversion from a plain literal
  // would drop.
  EXPECT_EQ(abc, sha256_hex(std::string("abc\0", 4)));
  EXPECT_NE(abc, sha256_hex("abc"));
  const std::string split = sha256_hex_parts({"a", "bc"});
  // Two parts bring two zero bytes, so the five bytes are a, 0, b, c, 0.
  EXPECT_EQ(split, sha256_hex(std::string("a\0bc\0", 5)));
  EXPECT_NE(split, abc);
  EXPECT_NE(split, sha256_hex("abc"));
  EXPECT_EQ(sha256_hex_parts({}), sha256_hex(""));
}

}  // namespace
}  // namespace tamboa::account::util
