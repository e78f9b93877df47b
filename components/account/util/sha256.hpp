#pragma once
// SHA-256 digests written as lower-case hexadecimal: the account names for
// the platform's digest::sha256_hex, which stop the process rather than
// give no digest.
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::account::util {

// The digest of the bytes: 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// One digest over the parts in order, each followed by one zero byte, so
// the parts "a", "bc" differ from the one part "abc". No parts: the digest
// of no bytes. The parts are joined in memory: meant for short texts.
std::string sha256_hex_parts(const std::vector<std::string_view>& parts);

}  // namespace tamboa::account::util
