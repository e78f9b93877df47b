#include "account/util/ed25519.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace tamboa::account::util {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using BnCtx = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

Bn number(unsigned long value) {
  Bn n(BN_new(), &BN_free);
  if (n && BN_set_word(n.get(), value) != 1) n.reset();
  return n;
}

}  // namespace

// Decoding as RFC 8032 5.1.3 does it, up to the existence of x: with
// u = y^2 - 1 and v = d*y^2 + 1, x^2 = u/v must be a square modulo p, and
// x = 0 must not come with the sign bit set.
bool is_ed25519_point(const Ed25519Key& key) {
  std::array<unsigned char, 32> big{};
  std::reverse_copy(key.begin(), key.end(), big.begin());  // little-endian on the wire
  const bool sign = (big[0] & 0x80) != 0;
  big[0] &= 0x7f;

  BnCtx ctx(BN_CTX_new(), &BN_CTX_free);
  Bn p = number(1), y(BN_bin2bn(big.data(), static_cast<int>(big.size()), nullptr), &BN_free);
  Bn d = number(121665), d_den = number(121666), one = number(1);
  Bn y2(BN_new(), &BN_free), u(BN_new(), &BN_free), v(BN_new(), &BN_free), x2(BN_new(), &BN_free),
      exponent(BN_new(), &BN_free), euler(BN_new(), &BN_free), nineteen = number(19);
  if (!ctx || !p || !y || !d || !d_den || !one || !y2 || !u || !v || !x2 || !exponent || !euler ||
      !nineteen) {
    return false;
  }
  // p = 2^255 - 19
  if (BN_lshift(p.get(), p.get(), 255) != 1 || BN_sub(p.get(), p.get(), nineteen.get()) != 1) return false;
  if (BN_cmp(y.get(), p.get()) >= 0) return false;
  // d = -121665 / 121666 mod p
  const Bn d_inv(BN_mod_inverse(nullptr, d_den.get(), p.get(), ctx.get()), &BN_free);
  if (!d_inv || BN_mod_mul(d.get(), d.get(), d_inv.get(), p.get(), ctx.get()) != 1 ||
      BN_mod_sub(d.get(), p.get(), d.get(), p.get(), ctx.get()) != 1) {
    return false;
  }
  if (BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()) != 1 ||
      BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get()) != 1 ||
      BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get()) != 1 ||
      BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get()) != 1) {
    return false;
  }
  // v is never 0: d is not a square modulo p.
  const Bn v_inv(BN_mod_inverse(nullptr, v.get(), p.get(), ctx.get()), &BN_free);
  if (!v_inv || BN_mod_mul(x2.get(), u.get(), v_inv.get(), p.get(), ctx.get()) != 1) {
    return false;
  }
  if (BN_is_zero(x2.get())) return !sign;
  // Euler's criterion: x2^((p-1)/2) is 1 exactly for the squares.
  if (BN_sub(exponent.get(), p.get(), one.get()) != 1 || BN_rshift1(exponent.get(), exponent.get()) != 1 ||
      BN_mod_exp(euler.get(), x2.get(), exponent.get(), p.get(), ctx.get()) != 1) {
    return false;
  }
  return BN_is_one(euler.get());
}

bool verify_ed25519(std::string_view data, const Ed25519Signature& signature, const Ed25519Key& key) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

}  // namespace tamboa::account::util
