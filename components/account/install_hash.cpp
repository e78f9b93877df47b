/*
 * Hashes a random id kept in a file of the configuration folder, creating the id on first use. The
 * callback given to update_state_file either accepts the stored id or supplies a new one, and
 * leaves it in `id` for the digest at the end.
 */
#include "account/install_hash.hpp"

#include "account/util/sha256.hpp"
#include "platform/text.hpp"
#include "bridge/diag/config_dir.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"

#include <algorithm>

namespace tamboa::account {
namespace {

constexpr std::size_t id_bytes = 16;

bool is_install_id(std::string_view s) {
  // 16 bytes make 32 digits; upper-case ones are refused.
  return s.size() == 2 * id_bytes && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::optional<std::string> install_hash() {
  const auto folder = diag::config_dir();
  // A true result from create_private_dirs means failure.
  if (!folder || diag::create_private_dirs(*folder)) return std::nullopt;
  std::string id;
  const auto result = platform::update_state_file((*folder / INSTALL_ID_FILE).string(), {},
                                                  [&](const std::optional<std::string>& current) {
                                                    if (current) {
                                                      // White space around the id, such as a final line
                                                      // break, affects neither the check nor the hash.
                                                      const auto kept = text::trim(*current);
                                                      if (!is_install_id(kept))
                                                        return platform::StateChange::unreadable();
                                                      id = std::string(kept);
                                                      return platform::StateChange::leave();
                                                    }
                                                    id = platform::random_hex(id_bytes);
                                                    return platform::StateChange::write(id);
                                                  });
  // An id that could not be stored is not hashed, since the next call would make another and the
  // hash would change.
  if (result != platform::StateResult::left && result != platform::StateResult::written) return std::nullopt;
  return util::sha256_hex_parts({id});
}

}  // namespace tamboa::account
