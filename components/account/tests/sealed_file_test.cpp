// The sealed envelope: AES-256-GCM against the published test cases, and
// every way a file can fail to open. The installation's seal key file.
#include "account/seal/seal_material.hpp"
#include "account/seal/sealed_file.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace tamboa::account::seal {
namespace {

namespace fs = std::filesystem;

// Reads two digits per byte, so "cafe" gives the bytes 0xca and 0xfe. A last odd digit is ignored,
// and text that does not start a number makes stoi throw.
std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned on purpose: with a signed char, 0xff would be -1 and the shifted value a negative
  // index into digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The array type has to be named by the caller. The copy takes a.size() bytes, so h must hold at
// least twice as many digits: 24 for a 12-byte nonce, 64 for an AES-256 key.
template <class A>
A array_of(std::string_view h) {
  A a{};
  const std::string b = unhex(h);
  std::memcpy(a.data(), b.data(), a.size());
  return a;
}

// The AES-256 cases of the GCM specification's appendix (96-bit IVs, no
// additional data): test cases 13, 14 and 15.
TEST(Gcm, PublishedTestCases) {
  struct Row {
    const char* name;
    const char* key;
    const char* iv;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
  };
  // Kept in a variable because the row stores only a pointer to its characters, which must stay
  // valid through the loop.
  const std::string k15 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
  const Row rows[] = {
      {"case 13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
       "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {"case 14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
      {"case 15", k15.c_str(), "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
       "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
       "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const Row& row : rows) {
    const auto key = array_of<Key>(row.key);
    const auto nonce = array_of<Nonce>(row.iv);
    const auto sealed = gcm_encrypt(key, nonce, unhex(row.plaintext));
    ASSERT_TRUE(sealed) << row.name;
    // Encryption returns the ciphertext with the 16-byte tag behind it, while gcm_decrypt takes
    // the two apart. For the empty plaintext of case 13 the result is the tag alone.
    EXPECT_EQ(hex(*sealed), std::string(row.ciphertext) + row.tag) << row.name;
    const auto opened = gcm_decrypt(key, nonce, unhex(row.ciphertext), unhex(row.tag));
    ASSERT_TRUE(opened) << row.name;
    EXPECT_EQ(hex(*opened), row.plaintext) << row.name;
  }
}

TEST(Seal, RoundTripWithAFreshNonceEachTime) {
  for (const std::string& plain : {std::string(), std::string("{\"species\":\"bit\"}"), std::string(5000, 'x')}) {
    const auto one = seal(plain, "material-a");
    const auto two = seal(plain, "material-a");
    ASSERT_TRUE(one && two);
    // The envelope adds 4 bytes of magic, a 12-byte nonce and a 16-byte tag, so an empty plaintext
    // still gives 32 bytes.
    EXPECT_EQ(one->size(), plain.size() + 32);
    EXPECT_TRUE(one->starts_with("TB01"));
    // Plaintext and material are the same both times, so only the nonce can make the files differ.
    // GCM must not use a nonce twice under one key.
    EXPECT_NE(*one, *two) << "each seal draws its own nonce";
    EXPECT_EQ(open(*one, "material-a"), plain);
    EXPECT_EQ(open(*two, "material-a"), plain);
  }
}

// Flips one bit in each byte of the 46-byte file. Damage to the 4 magic bytes is reported as
// not_sealed; from byte 4 on it is the tag check that fails, so the nonce, ciphertext and tag are
// all covered.
TEST(Seal, EveryDamageOpensAsNoFile) {
  const std::string plain = "{\"name\":\"Pip\"}";
  const std::string good = *seal(plain, "material-a");
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string flipped = good;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
    const auto got = open(flipped, "material-a");
    ASSERT_FALSE(got) << "byte " << i;
    EXPECT_EQ(got.error(), i < 4 ? OpenFailure::not_sealed : OpenFailure::not_authentic) << "byte " << i;
  }
  struct Row {
    const char* what;
    std::string bytes;
    std::string material;
    OpenFailure failure;
  };
  // Length and magic are checked before the key comes in: 31 bytes fail on length, while "TB02"
  // with 28 more bytes is long enough and fails on the magic. One byte short of 46 still passes
  // both and fails authentication. The last row authenticates, but its plaintext is not UTF-8,
  // which is again not_sealed.
  const Row rows[] = {
      {"31 bytes", good.substr(0, 31), "material-a", OpenFailure::not_sealed},
      {"32 bytes of another magic", "TB02" + std::string(28, '\0'), "material-a", OpenFailure::not_sealed},
      {"cut short by one byte", good.substr(0, good.size() - 1), "material-a", OpenFailure::not_authentic},
      {"a wrong key", good, "material-b", OpenFailure::not_authentic},
      {"a plaintext that is not UTF-8", *seal("ok \xff", "material-a"), "material-a", OpenFailure::not_sealed},
  };
  for (const Row& row : rows) {
    const auto got = open(row.bytes, row.material);
    ASSERT_FALSE(got) << row.what;
    EXPECT_EQ(got.error(), row.failure) << row.what;
  }
}

// The same material must give the same key each time, or a file sealed earlier could not be opened
// again.
TEST(Seal, KeyIsTheDigestOfLabelAndMaterial) {
  EXPECT_EQ(file_key("a"), file_key("a"));
  EXPECT_NE(file_key("a"), file_key("b"));
  EXPECT_NE(file_key(""), Key{});
}

class SealKey : public testing::TempHome {};

// The first call makes the key file and later calls read it back. The file holds 32 raw bytes and
// the entry has 64 characters, two for each byte.
TEST_F(SealKey, MadeOncePrivateAndKept) {
  const auto first = seal_material(config);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].size(), 64u);
  EXPECT_EQ(testing::mode_of(config / "seal.key"), 0600u);
  EXPECT_EQ(testing::read_bytes(config / "seal.key").size(), 32u);
  EXPECT_EQ(seal_material(config), first) << "the same key on every call";
  // Another installation has its own key.
  const fs::path other = home / "other";
  EXPECT_NE(seal_material(other), first);
}

// A key of the wrong length is replaced just like a missing one. The price is that files sealed
// under the old key stay closed, which the test pins as intended behaviour.
TEST_F(SealKey, ADamagedOrMissingKeyIsMadeAnewAndOldFilesNoLongerOpen) {
  const auto before = seal_material(config);
  const std::string sealed = *seal("{}", before[0]);
  // The second round removes the key that the first round made; both rounds compare against the
  // key from before any damage.
  for (const char* damage : {"short", "missing"}) {
    if (std::string(damage) == "short") {
      testing::write_bytes(config / "seal.key", "abc");
    } else {
      fs::remove(config / "seal.key");
    }
    const auto after = seal_material(config);
    ASSERT_EQ(after.size(), 1u) << damage;
    ASSERT_EQ(after[0].size(), 64u) << damage;
    EXPECT_NE(after, before) << damage;
    EXPECT_FALSE(open(sealed, after[0])) << damage;
    EXPECT_EQ(testing::read_bytes(config / "seal.key").size(), 32u) << damage;
  }
}

// An ordinary file stands where a parent folder is needed, so the config folder cannot be made.
// The result is still a list of one entry, not an empty list, and an empty path is treated the
// same way.
TEST_F(SealKey, NoFolderGivesAnEmptyFirstEntry) {
  testing::write_bytes(home / "file", "x");
  EXPECT_EQ(seal_material(home / "file" / "config"), std::vector<std::string>{""});
  EXPECT_EQ(seal_material(fs::path()), std::vector<std::string>{""});
}

}  // namespace
}  // namespace tamboa::account::seal
