/*
 * Creates, renders, parses and reads the port and token of the bridge. Reading runs in stages:
 * read_bridge_file checks the file and fetches its bytes, parse_strict turns them into JSON,
 * from_values checks types and range, and read_stored_bridge finally checks the token's form. Each
 * stage stops at the first problem and returns it as an Error. parse_stored_bridge on its own
 * therefore accepts a token of any length.
 */
#include "bridge/config/stored_bridge.hpp"

#include <nlohmann/json.hpp>

#include <set>

#include "platform/json_text.hpp"
#include "platform/posix_io.hpp"
#include "platform/random.hpp"
#include "bridge/config/secure_file.hpp"

namespace tamboa::config {
namespace {

using Json = nlohmann::json;
// Sets both the length new_token makes and the length is_valid_token demands: 32 bytes, two digits
// each, give 64.
constexpr std::size_t token_bytes = 32;

Result<StoredBridge> refuse(std::string message) { return std::unexpected(Error{std::move(message), {}}); }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Parses strictly and notes "port" or "token" appearing twice in the outer
// object, where a plain parse would silently let the last one win.
Result<Json> parse_strict(std::string_view bytes, std::string& duplicate) {
  // The parser skips a leading byte order mark and stops reading at a NUL
  // byte, so "{...}\0junk" would pass; neither is JSON text.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(Error{"invalid JSON: a byte order mark is not a JSON value", {}});
  }
  // The part before the NUL is parsed first so that its own errors take precedence. It holds no
  // NUL, so the recursion goes one level deep. For "{}" followed by a NUL the message names byte
  // 2.
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
    auto before = parse_strict(bytes.substr(0, nul), duplicate);
    if (!before) return before;
    return std::unexpected(Error{"trailing characters at byte " + std::to_string(nul), {}});
  }
  std::set<std::string> seen;
  auto on_event = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the outermost object, so a "port" nested inside another value does not count as a
    // repeat.
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      const bool ours = key == "port" || key == "token";
      if (ours && !seen.insert(key).second && duplicate.empty()) duplicate = key;
    }
    // Returning false would make the parser discard the element; the callback only observes.
    return true;
  };
  try {
    return Json::parse(bytes, on_event);
  } catch (const Json::parse_error& e) {
    const std::string what = e.what();
    // Trailing text is recognised by the wording of the library's message. Should that wording
    // change, the error would still be reported, but as invalid JSON.
    if (what.find("; expected end of input") != std::string::npos) {
      return std::unexpected(Error{"trailing characters at byte " + std::to_string(e.byte), {}});
    }
    return std::unexpected(Error{"invalid JSON: " + what, {}});
  } catch (const Json::exception& e) {
    return std::unexpected(Error{std::string("invalid JSON: ") + e.what(), {}});
  }
}

Result<StoredBridge> from_values(const Json& port, const Json& token) {
  if (!port.is_number_integer()) return refuse("invalid type: port must be an integer");
  // The parser stores non-negative integers as unsigned and negative ones as signed, so each form
  // needs its own test: 65536 fails the first, -1 the second, and 0 passes. A number such as 80.0
  // is already refused above as not an integer.
  if (port.is_number_unsigned() ? port.get<std::uint64_t>() > 65535 : port.get<std::int64_t>() < 0) {
    return refuse("invalid value: port " + port.dump() + " is outside 0 to 65535");
  }
  if (!token.is_string()) return refuse("invalid type: token must be a string");
  return StoredBridge{static_cast<std::uint16_t>(port.get<std::int64_t>()), token.get<std::string>()};
}

}  // namespace

std::string new_token() { return platform::random_hex(token_bytes); }

bool is_valid_token(std::string_view token) {
  if (token.size() != token_bytes * 2) return false;
  for (char c : token) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::string stored_bridge_json(const StoredBridge& bridge) {
  // Built by hand to fix the layout; quoting the token keeps the result valid JSON whatever
  // characters it holds.
  return "{\n  \"port\": " + std::to_string(bridge.port) + ",\n  \"token\": " +
         json_text::quote(bridge.token) + "\n}";
}

Result<StoredBridge> parse_stored_bridge(std::string_view bytes) {
  std::string duplicate;
  auto parsed = parse_strict(bytes, duplicate);
  if (!parsed) return std::unexpected(parsed.error());
  const Json& value = *parsed;
  if (value.is_array()) {
    if (value.size() != 2) {
      return refuse("invalid length " + std::to_string(value.size()) +
                    ": expected an array of 2 elements");
    }
    return from_values(value[0], value[1]);
  }
  if (!value.is_object()) return refuse("invalid type: expected an object with port and token");
  // The parsed object no longer shows a repeat, so the note made during parsing decides.
  if (!duplicate.empty()) {
    return refuse("duplicate field `" + duplicate + "`");
  }
  // Checked before at() below, which would throw on a missing key. When both are missing, the
  // message names port.
  for (const char* key : {"port", "token"}) {
    if (!value.contains(key)) return refuse(std::string("missing field `") + key + "`");
  }
  return from_values(value.at("port"), value.at("token"));
}

Result<std::string> read_bridge_file(const std::filesystem::path& path) {
  platform::ReadBytes read =
      platform::read_regular_file(path.string(), {.limit = 1u << 20, .follow_link = true, .own_user_only = true});
  if (read.error == 0) return std::move(read.bytes);
  // Wrong owner and wrong file type get their own wording; other failures share one, and the code
  // is kept in each case.
  const std::string what = read.error == EPERM    ? "does not belong to the current user:"
                           : read.error == EINVAL ? "not a regular file:"
                                                  : "cannot read";
  return std::unexpected(Error{what + std::string(" ") + path.string(), std::error_code(read.error, std::generic_category())});
}

Result<StoredBridge> read_stored_bridge(const std::filesystem::path& path) {
  auto bytes = read_bridge_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto bridge = parse_stored_bridge(*bytes);
  // Only a successful parse is checked for its token; a parse error passes through unchanged.
  if (bridge && !is_valid_token(bridge->token)) {
    return refuse("invalid value: token must be 64 hexadecimal digits");
  }
  return bridge;
}

}  // namespace tamboa::config
