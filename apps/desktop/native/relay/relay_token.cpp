/*
 * Finds the token this installation already has, or makes and keeps a new one. The places are
 * tried in a fixed order, store before file, and each candidate must pass the same format check,
 * so a damaged entry is passed over like a missing one. A new token is returned only after the
 * file holds it.
 */
#include "desktop/native/relay/relay_token.hpp"

#include "platform/files.hpp"
#include "platform/posix_io.hpp"
#include "platform/random.hpp"
#include "platform/secret_store.hpp"
#include "platform/text.hpp"

namespace tamboa::relay {
namespace {

constexpr std::size_t token_file_limit = 4096;

std::optional<std::string> token_in_file(const std::filesystem::path& file) {
  // Unlike the switch file, a link in this place is not followed.
  const auto read = platform::read_regular_file(file.string(), {.limit = token_file_limit, .follow_link = false});
  if (read.error != 0) return std::nullopt;
  const std::string_view token = text::trim(read.bytes);
  if (!is_relay_token(token)) return std::nullopt;
  return std::string(token);
}

}  // namespace

bool is_relay_token(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> relay_token(const std::filesystem::path& config, bool use_store) {
  if (use_store) {
    // Taken as stored: not trimmed, and upper case does not count.
    if (auto stored = platform::read_secret(TOKEN_SERVICE, TOKEN_USER); stored && is_relay_token(*stored)) {
      return stored;
    }
  }
  const auto file = config / TOKEN_FILE;
  if (auto found = token_in_file(file)) return found;

  std::string token = platform::random_hex(32);
  // A failed store is ignored because the file written next decides whether the token counts as
  // kept.
  if (use_store) (void)platform::store_secret(TOKEN_SERVICE, TOKEN_USER, "Tam Boa relay token", token);
  if (platform::create_private_dirs(config.string())) return std::nullopt;
  if (platform::write_private_file(file.string(), token + "\n")) return std::nullopt;
  // The file is new and ours; one whose mode cannot be made 0600 is not kept.
  if (platform::restrict_to_user(file.string()) != platform::RestrictResult::done) return std::nullopt;
  return token;
}

}  // namespace tamboa::relay
