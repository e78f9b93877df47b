#pragma once
// The installation hash sent as "installHash": the digest of a random id
// this installation keeps, so reports from one computer can be grouped
// without telling anything about the computer or its user.
#include <optional>
#include <string>

namespace tamboa::account {

// The file in the configuration folder that holds the id.
inline constexpr const char* INSTALL_ID_FILE = "install-id";

// sha256_hex_parts of the install id, as 64 lower-case hexadecimal digits.
// The id is made on first use (0600, in a 0700 folder); a file that does
// not hold an id is moved aside and replaced. None when there is no
// configuration folder or the id can be neither read nor kept.
std::optional<std::string> install_hash();

}  // namespace tamboa::account
