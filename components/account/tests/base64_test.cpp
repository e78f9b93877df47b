#include "account/util/base64.hpp"

#include <gtest/gtest.h>

namespace tamboa::account::util {
namespace {

struct Row {
  const char* text;
  std::optional<std::string> bytes;
};

TEST(Base64Decode, Rfc4648VectorsAndStrictRules) {
  const Row rows[] = {
      // RFC 4648, section 10 (the empty vector is refused: nothing to decode)
      {"", std::nullopt},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      // white space anywhere, Unicode white space included
      {" Zm9v\r\n\tYm\vFy\f ", "foobar"},
      {"Zm9v\u00a0Ym\u3000Fy\u2028", "foobar"},
      {" \n\t ", std::nullopt},
      // whole groups only
      {"Zm9vYm", std::nullopt},
      {"Zm9vY", std::nullopt},
      {"Zg===", std::nullopt},
      // '=' only at the end of the last group
      {"Zg==Zm9v", std::nullopt},
      {"Zm=vYmFy", std::nullopt},
      {"Zg=a", std::nullopt},
      {"====", std::nullopt},
      {"Z===", std::nullopt},
      // characters outside the alphabet
      {"Zm9v*mFy", std::nullopt},
      {"Zm9v-_Fy", std::nullopt},
      {"Zm9v\u00e9mF", std::nullopt},
      // leftover bits of a padded group are not checked
      {"QR==", "A"},
      {"QQ==", "A"},
      {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& row : rows) EXPECT_EQ(base64_decode(row.text), row.bytes) << '"' << row.text << '"';
}

}  // namespace
}  // namespace tamboa::account::util
