/*
 * Turns key and signature texts into fixed-size arrays for the Ed25519 functions. The curve check
 * is made while the key is parsed, so verify_minisign relies on its caller for a key that passed
 * it. A text that does not fit ends in none or false, with no reason given.
 */
#include "account/util/minisign.hpp"

#include "account/util/base64.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace tamboa::account::util {
namespace {

// 2 bytes of algorithm, 8 of key id and 32 of key make 42; the same header before a 64-byte
// signature makes 74.
constexpr std::size_t key_blob_size = 42;
constexpr std::size_t signature_blob_size = 74;
constexpr std::size_t blob_header = 10;  // "Ed" and the key id
constexpr std::string_view legacy_algorithm = "Ed";

std::optional<Ed25519Signature> hex_signature(std::string_view line) {
  if (line.size() != 2 * std::tuple_size_v<Ed25519Signature>) return std::nullopt;
  Ed25519Signature out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char* pair = line.data() + 2 * i;
    // For a pair such as 1g, from_chars reads the 1 and reports no error, so the test of end is
    // what refuses it.
    const auto [end, ec] = std::from_chars(pair, pair + 2, out[i], 16);
    if (ec != std::errc() || end != pair + 2) return std::nullopt;
  }
  return out;
}

std::optional<Ed25519Signature> base64_signature(std::string_view line) {
  const auto bytes = base64_decode(line);
  if (!bytes) return std::nullopt;
  std::string_view raw = *bytes;
  // The size is tested along with the prefix, so a bare 64-byte signature that happens to start
  // with Ed keeps its first bytes.
  if (raw.size() == signature_blob_size && raw.starts_with(legacy_algorithm)) {
    raw.remove_prefix(blob_header);
  } else if (raw.size() != std::tuple_size_v<Ed25519Signature>) {
    return std::nullopt;
  }
  Ed25519Signature out{};
  std::copy(raw.begin(), raw.end(), out.begin());
  return out;
}

std::optional<std::string_view> signature_line(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Moved on before the line is judged, so that continue cannot loop on the same line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty() || line.starts_with("untrusted comment:") || line.starts_with("trusted comment:"))
      continue;
    return line;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Ed25519Key> parse_minisign_key(std::string_view text) {
  const auto bytes = base64_decode(text::trim(text));
  if (!bytes || bytes->size() != key_blob_size || !std::string_view(*bytes).starts_with(legacy_algorithm)) {
    return std::nullopt;
  }
  Ed25519Key key{};
  std::copy(bytes->begin() + blob_header, bytes->end(), key.begin());
  if (!is_ed25519_point(key)) return std::nullopt;
  return key;
}

bool verify_minisign(std::string_view data, std::string_view signature_text, const Ed25519Key& key) {
  const auto line = signature_line(signature_text);
  if (!line) return false;
  auto signature = hex_signature(*line);
  // The forms cannot be confused: 128 hexadecimal digits read as base64 would give 96 bytes, a
  // size that base64_signature refuses.
  if (!signature) signature = base64_signature(*line);
  return signature && verify_ed25519(data, *signature, key);
}

}  // namespace tamboa::account::util
