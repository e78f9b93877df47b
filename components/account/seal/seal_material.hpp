#pragma once
// The key material that seals this installation's local files: the 32
// random bytes kept in "<config>/seal.key", made once (0600, created
// exclusively) and never derived from anything another person can know.
// A key that is missing or damaged is made anew, so files sealed under the
// old one no longer open, which their readers already take as "no file".
#include <filesystem>
#include <string>
#include <vector>

namespace tamboa::account {

inline constexpr const char* SEAL_KEY_FILE = "seal.key";

// The material texts to try on open, the one to seal with first. The list
// always has a first entry; it is empty when no key could be read or kept
// (no configuration folder, a folder that cannot be written), and then
// nothing may be sealed.
std::vector<std::string> seal_material(const std::filesystem::path& config);

// The same for the configuration folder of this run.
std::vector<std::string> seal_material();

}  // namespace tamboa::account
