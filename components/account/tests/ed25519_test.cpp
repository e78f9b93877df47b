/*
 * Checks Ed25519 verification and point decoding against published vectors and edge cases. Keys,
 * messages and signatures are written in hexadecimal and turned into bytes or fixed-size arrays
 * before each call. Besides valid signatures the cases cover changed input, a scalar outside its
 * range and encodings that are no point.
 */
#include "account/util/ed25519.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamboa::account::util {
namespace {

// Two digits make one byte, so "af82" gives AF and 82. An odd last digit is dropped, and std::stoi
// throws on a pair without hexadecimal digits.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

template <typename Array>
Array array_from_hex(std::string_view hex) {
  const std::string bytes = from_hex(hex);
  Array out{};
  EXPECT_EQ(bytes.size(), out.size());
  // A wrong length was reported above but does not stop the copy; the minimum keeps it inside the
  // array, and the rest of a short value stays zero.
  std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), out.size()), out.begin());
  return out;
}

struct Vector {
  const char* name;
  const char* key;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1.
constexpr Vector rfc8032[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "0595bbe24655141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "eb4302aeeb00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e"
     "9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442"
     "3643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179"
     "c138ac17ad9bef1177331a704"},
};

TEST(Ed25519, Rfc8032VectorsVerifyAndAnyChangeFails) {
  for (const auto& v : rfc8032) {
    const auto key = array_from_hex<Ed25519Key>(v.key);
    const auto signature = array_from_hex<Ed25519Signature>(v.signature);
    const std::string message = from_hex(v.message);
    EXPECT_TRUE(is_ed25519_point(key)) << v.name;
    EXPECT_TRUE(verify_ed25519(message, signature, key)) << v.name;
    EXPECT_FALSE(verify_ed25519(message + "x", signature, key)) << v.name;
    auto bent = signature;
    // Byte 5 lies in the first 32 bytes, the encoded point R, so the scalar s stays as it was.
    bent[5] ^= 0x01;
    EXPECT_FALSE(verify_ed25519(message, bent, key)) << v.name;
    // The pointer difference is the index of v, and the next key is taken with wrap-around: index
    // 3 gives (3 + 1) % 4 = 0. The 4 has to match the number of vectors.
    const auto other_key = array_from_hex<Ed25519Key>(rfc8032[(&v - rfc8032 + 1) % 4].key);
    EXPECT_FALSE(verify_ed25519(message, signature, other_key)) << v.name;
  }
}

TEST(Ed25519, ScalarAboveTheGroupOrderFails) {
  // TEST 1's signature with L added to s: the same point arithmetic, but s
  // is not canonical.
  const auto key = array_from_hex<Ed25519Key>(rfc8032[0].key);
  const auto signature = array_from_hex<Ed25519Signature>(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901554c8c7872aa064e049dbb3013fbf29380d25bf5"
      "f0595bbe24655141438e7a101b");
  // Only a check that s is below L can refuse this; without it one message would have two accepted
  // signatures.
  EXPECT_FALSE(verify_ed25519("", signature, key));
}

TEST(Ed25519, PointDecoding) {
  struct Row {
    const char* key;
    bool point;
  };
  // The bytes are y in little-endian order, with the top bit of the last byte as the sign of x. As
  // p is 2^255 - 19, y has to be at most p - 1, and x = 0 has no negative form for the sign bit to
  // name.
  const Row rows[] = {
      {"0100000000000000000000000000000000000000000000000000000000000000", true},   // y = 1, x = 0
      {"0100000000000000000000000000000000000000000000000000000000000080", false},  // x = 0 with the sign bit
      {"0300000000000000000000000000000000000000000000000000000000000000", true},   // y = 3
      {"0200000000000000000000000000000000000000000000000000000000000000", false},  // y = 2: no x
      {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},  // y = p
      {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},  // y = p + 1
  };
  for (const auto& row : rows)
    EXPECT_EQ(is_ed25519_point(array_from_hex<Ed25519Key>(row.key)), row.point) << row.key;
}

}  // namespace
}  // namespace tamboa::account::util
