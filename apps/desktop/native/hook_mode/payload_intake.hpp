#pragma once
// From the raw bytes on standard input to one UTF-8 payload text: the
// encoding is detected, and a text that a program on the way mangled is
// repaired from Cursor's payload file or by a code-page round trip.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::hook_mode {

// Standard input and the payload file are each read up to this many bytes.
inline constexpr std::size_t payload_limit = 2'097'152;

enum class StdinEncoding : std::uint8_t { empty, utf8_bom, utf16le, utf16be, utf8, other };
enum class EncodingFix : std::uint8_t { none, file, ansi, skipped };

std::string_view encoding_word(StdinEncoding encoding);
std::string_view fix_word(EncodingFix fix);

std::string read_stdin();

struct DecodedPayload {
  std::string text;
  StdinEncoding encoding;
};

DecodedPayload decode_payload(std::string_view bytes);

struct FixedPayload {
  std::string text;
  StdinEncoding encoding;
  EncodingFix fix;
};

// The character set of the user's locale, as iconv names it.
std::string locale_code_page();

// The text's characters written in `code_page`, when those bytes are UTF-8
// and read back to the very same text; nothing otherwise.
std::optional<std::string> ansi_round_trip(std::string_view text, std::string_view code_page);

// `payload_file` is the Cursor payload file the caller named, if any;
// without `code_page` the round trip uses the user's locale, looked up only
// when it comes to that, since loading a locale reads several files.
FixedPayload fix_payload_encoding(std::string text, StdinEncoding encoding,
                                  const std::optional<std::string>& payload_file,
                                  std::optional<std::string_view> code_page = std::nullopt);

}  // namespace tamboa::hook_mode
