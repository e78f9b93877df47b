/*
 * Checks the parsing of minisign keys and signatures against files made by the minisign program
 * itself. The suite makes one key pair, signs the same data in the legacy and the prehashed form,
 * and keeps the texts in static members shared by the cases. The cases then rebuild those texts in
 * other forms and check which are accepted. Without the tool at its fixed path the setup fails.
 */
#include "account/util/base64.hpp"
#include "account/util/minisign.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>

namespace tamboa::account::util {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

constexpr const char* MINISIGN = "/usr/bin/minisign";

// Standard base64 with padding, from the crypto library.
std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus the final zero that
  // EVP_EncodeBlock writes: 74 bytes need 4 * 25 + 1 = 101. The count n leaves that zero out, so
  // resize drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // Without the cast a char above 0x7F may be negative and would index before the table.
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// The second line of a minisign file: the key or the signature.
std::string second_line(const std::string& text) {
  // Without a second newline the length runs past the end and substr cuts it there. Without any
  // newline npos + 1 is 0, and the whole text comes back.
  const auto first = text.find('\n');
  return text.substr(first + 1, text.find('\n', first + 1) - first - 1);
}

// One key pair and signatures made by the minisign tool itself.
class MinisignTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(::access(MINISIGN, X_OK), 0) << "minisign is missing (scripts/packages.txt)";
    folder_ = tamboa::testing::make_temp_folder("minisign");
    ASSERT_FALSE(folder_.empty());
    const auto pub = (folder_ / "key.pub").string(), sec = (folder_ / "key.sec").string();
    // Control bytes and no final newline, so the data has to be treated as raw bytes rather than
    // lines.
    data_ = "The installer's bytes\n" + std::string(3000, '\x01') + "end";
    write_bytes(folder_ / "data", data_);
    // -W makes a key without a password, so the tool does not ask for one.
    ASSERT_TRUE(run({"-G", "-W", "-p", pub, "-s", sec}));
    // -l selects the legacy form, a signature over the data itself. The next call leaves it out
    // and gets the prehashed form, a signature over a BLAKE2b digest.
    ASSERT_TRUE(run({"-S", "-l", "-s", sec, "-m", (folder_ / "data").string(), "-x",
                     (folder_ / "legacy.sig").string(), "-t", "release 1.2.3"}));
    ASSERT_TRUE(
        run({"-S", "-s", sec, "-m", (folder_ / "data").string(), "-x", (folder_ / "hashed.sig").string()}));
    public_file_ = read_bytes(pub);
    legacy_ = read_bytes(folder_ / "legacy.sig");
    hashed_ = read_bytes(folder_ / "hashed.sig");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // The overload with an error code does not throw when the folder cannot be removed.
    std::filesystem::remove_all(folder_, ec);
  }

  static bool run(std::vector<std::string> args) {
    tamboa::testing::ChildSpec spec;
    spec.argv = {MINISIGN};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = {{"HOME", folder_.string()}};
    const auto result = tamboa::testing::run_child(spec);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.exit_code == 0;
  }

  static Ed25519Key key() {
    const auto k = parse_minisign_key(second_line(public_file_));
    EXPECT_TRUE(k.has_value());
    return k.value_or(Ed25519Key{});
  }

  static inline std::filesystem::path folder_;
  static inline std::string data_, public_file_, legacy_, hashed_;
};

TEST_F(MinisignTool, LegacySignatureVerifies) {
  EXPECT_TRUE(legacy_.starts_with("untrusted comment:"));
  EXPECT_TRUE(verify_minisign(data_, legacy_, key()));
}

TEST_F(MinisignTool, ChangedByteOrOtherKeyFails) {
  std::string changed = data_;
  changed[100] ^= 0x20;
  EXPECT_FALSE(verify_minisign(changed, legacy_, key()));
  EXPECT_FALSE(verify_minisign(data_ + "\n", legacy_, key()));
  // Only the first byte is given and the rest are zero, so this is y = 3.
  const Ed25519Key other{0x03};  // a valid point, not the signer's
  EXPECT_FALSE(verify_minisign(data_, legacy_, other));
}

TEST_F(MinisignTool, PrehashedSignatureIsRefused) {
  const auto blob = base64_decode(second_line(hashed_));
  ASSERT_TRUE(blob);
  // Makes sure the tool really wrote the prehashed form; otherwise the refusal below would prove
  // nothing.
  ASSERT_EQ(blob->substr(0, 2), "ED");
  EXPECT_FALSE(verify_minisign(data_, hashed_, key()));
  // Not even when the blob is relabelled: the tool signed a digest, not the data.
  std::string relabelled = *blob;
  // ED becomes Ed, so the algorithm mark is right and the signature itself has to fail.
  relabelled[1] = 'd';
  EXPECT_FALSE(verify_minisign(data_, base64(relabelled), key()));
}

TEST_F(MinisignTool, SignatureLineForms) {
  const std::string line = second_line(legacy_);
  const std::string blob = base64_decode(line).value_or("");
  ASSERT_EQ(blob.size(), 74u);
  // The blob is 2 bytes of algorithm, 8 of key id and 64 of signature, so the bare signature
  // starts at 10.
  const std::string bare = blob.substr(10);
  std::string other_id = blob;
  // Inverting the bits makes all eight id bytes differ. The row still expects success: the key id
  // is not compared.
  for (std::size_t i = 2; i < 10; ++i) other_id[i] = static_cast<char>(~other_id[i]);
  struct Row {
    const char* what;
    std::string text;
    bool valid;
  };
  // Blank and comment lines before the signature are passed over, but the comment prefix is
  // case-sensitive, so the last row fails although a good signature follows. Hexadecimal has to be
  // the full 128 digits; 63 bytes give 126.
  const Row rows[] = {
      {"signature line first", line + "\ntrusted comment: x\n", true},
      {"CR LF lines and blanks", "untrusted comment: a\r\n\r\n  " + line + "  \r\ntrusted comment: b\r\n",
       true},
      {"bare signature in base64", base64(bare), true},
      {"bare signature in hexadecimal", hex(bare), true},
      {"lower-case hexadecimal",
       [&] {
         std::string h = hex(bare);
         for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         return h;
       }(),
       true},
      {"another key id", base64(other_id), true},
      {"only comments", "untrusted comment: a\ntrusted comment: b\n", false},
      {"empty", "", false},
      {"hexadecimal of another length", hex(bare.substr(1)), false},
      {"blob without Ed", base64("Xd" + blob.substr(2)), false},
      {"73-byte blob", base64(blob.substr(0, 73)), false},
      {"not base64", "!!!!", false},
      {"comment prefix in another case", "Untrusted comment: a\n" + line, false},
  };
  for (const auto& row : rows) EXPECT_EQ(verify_minisign(data_, row.text, key()), row.valid) << row.what;
}

TEST_F(MinisignTool, PublicKeyLayout) {
  const std::string line = second_line(public_file_);
  const std::string blob = base64_decode(line).value_or("");
  ASSERT_EQ(blob.size(), 42u);
  std::string off_curve = blob;
  // Algorithm and key id stay, while the 32 key bytes from offset 10 become y = 2, for which the
  // curve has no x.
  off_curve.replace(10, 32, std::string("\x02") + std::string(31, '\0'));
  struct Row {
    const char* what;
    std::string text;
    bool parses;
  };
  // Unlike a signature, a key is taken only as its single base64 line, so the whole file with its
  // comment is refused. The decoded blob has to be exactly 42 bytes and begin with Ed.
  const Row rows[] = {
      {"the bare line", line, true},
      {"the line with blanks around", "  " + line + "\n", true},
      {"the whole file with its comment", public_file_, false},
      {"41 bytes", base64(blob.substr(0, 41)), false},
      {"43 bytes", base64(blob + "x"), false},
      {"not Ed", base64("ED" + blob.substr(2)), false},
      {"not a point", base64(off_curve), false},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_minisign_key(row.text).has_value(), row.parses) << row.what;
}

}  // namespace
}  // namespace tamboa::account::util
