/*
 * Turns a small JSON file in the configuration folder into a plain yes or no: each failure on the
 * way ends in false, so a caller cannot tell a missing file from a broken one.
 */
#include "desktop/native/relay/relay_switch.hpp"

#include "platform/json_text.hpp"
#include "platform/text.hpp"
#include "platform/posix_io.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::relay {
namespace {

// relay.json is a few bytes; anything larger is not ours.
constexpr std::size_t relay_file_limit = 1u << 20;

}  // namespace

bool read_relay_switch(const std::filesystem::path& config) {
  const auto read = platform::read_regular_file((config / "relay.json").string(),
                                                {.limit = relay_file_limit, .follow_link = true});
  // Bytes that valid_utf8 would change count as off.
  if (read.error != 0 || text::valid_utf8(read.bytes) != read.bytes) return false;
  const auto parsed = json_text::parse(read.bytes);
  if (!parsed || !parsed->is_object()) return false;
  const auto enabled = parsed->find("enabled");
  return enabled != parsed->end() && enabled->is_boolean() && enabled->get<bool>();
}

}  // namespace tamboa::relay
