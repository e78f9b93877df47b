/*
 * Reads the hook payload from standard input, works out its encoding and, when a payload file is
 * known, tries to undo damage done on the way. decode_payload serves both standard input and the
 * file. fix_payload_encoding prefers the file, then a conversion back through the locale's code
 * page, and otherwise hands the text back as it came, with a word for what was done.
 */
#include "desktop/native/hook_mode/payload_intake.hpp"

#include "platform/text.hpp"
#include "platform/posix_io.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace tamboa::hook_mode {
namespace {

// Words by enum value, in declaration order.
constexpr std::array<std::string_view, 6> encoding_words = {"empty", "utf8-bom", "utf16le",
                                                            "utf16be", "utf8", "other"};
constexpr std::array<std::string_view, 4> fix_words = {"none", "file", "ansi", "skipped"};

bool is_utf8(std::string_view s) { return text::valid_utf8(s) == s; }

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

// Pairs of bytes to text; a trailing odd byte is dropped and an unpaired
// surrogate becomes U+FFFD.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<char32_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For the units D83D and DE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The second
        // unit is then skipped.
        text::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    text::append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : u);
  }
  return trimmed(out);
}

// Counts NULs at every second byte from `first`: position 1 holds the high bytes of little-endian
// units, position 0 those of big-endian ones.
std::size_t zeros_at(std::string_view bytes, std::size_t first) {
  std::size_t n = 0;
  for (std::size_t i = first; i < bytes.size(); i += 2) {
    if (bytes[i] == '\0') ++n;
  }
  return n;
}

// One whole iconv conversion; nothing when any character does not convert.
std::optional<std::string> convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  bool ok = true;
  while (src_left > 0) {
    char* dst = buf.data();
    std::size_t dst_left = buf.size();
    const std::size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf.data(), buf.size() - dst_left);
    if (r == static_cast<std::size_t>(-1)) {
      // A full output buffer is no failure: its content was saved above, and iconv has moved `src`
      // on, so the next round continues from there.
      if (errno == E2BIG) continue;
      ok = false;
      break;
    }
    // iconv counts characters it replaced instead of refusing them.
    if (r != 0) {
      ok = false;
      break;
    }
  }
  if (ok) {
    char* dst = buf.data();
    std::size_t dst_left = buf.size();
    // The call without input writes whatever closing sequence a stateful encoding still owes;
    // leaving it out could lose the end of the text.
    if (::iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) ok = false;
    out.append(buf.data(), buf.size() - dst_left);
  }
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

// The Cursor payload file, opened without following links, a regular file
// of our own user within the size limit.
std::optional<std::string> read_payload_file(const std::string& path) {
  platform::ReadBytes read =
      platform::read_regular_file(path, {.limit = payload_limit, .own_user_only = true});
  if (read.error != 0) return std::nullopt;
  return std::move(read.bytes);
}

}  // namespace

std::string_view encoding_word(StdinEncoding encoding) {
  const auto i = static_cast<std::size_t>(encoding);
  return i < encoding_words.size() ? encoding_words[i] : "other";
}

std::string_view fix_word(EncodingFix fix) {
  const auto i = static_cast<std::size_t>(fix);
  return i < fix_words.size() ? fix_words[i] : "none";
}

// A read error ends the read and keeps what came. A terminal is a person,
// not an agent: its payload counts as empty, so a run started by hand never
// waits for ever.
std::string read_stdin() {
  if (platform::is_terminal(STDIN_FILENO)) return "";
  // Reads no more than payload_limit, the same limit that read_payload_file sets for the file.
  return platform::read_up_to(STDIN_FILENO, payload_limit).bytes;
}

DecodedPayload decode_payload(std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n == 0) return {"", StdinEncoding::empty};
  if (n >= 3 && bytes.starts_with("\xEF\xBB\xBF")) {
    // After this mark, broken sequences are replaced and the text is kept; without a mark the same
    // bytes would end as `other` with no text.
    return {trimmed(text::valid_utf8(bytes.substr(3))), StdinEncoding::utf8_bom};
  }
  if (n >= 2 && bytes.starts_with("\xFF\xFE")) {
    return {decode_utf16(bytes.substr(2), true), StdinEncoding::utf16le};
  }
  if (n >= 2 && bytes.starts_with("\xFE\xFF")) {
    return {decode_utf16(bytes.substr(2), false), StdinEncoding::utf16be};
  }
  // Must come before the UTF-8 test, because ASCII text in UTF-16 is also valid UTF-8 with NULs in
  // it. Half of the high bytes being zero is enough: "true" in little-endian has 8 bytes, 4 zeros
  // at odd places, and 2 x 4 >= 4.
  if (n >= 8 && n % 2 == 0) {
    if (2 * zeros_at(bytes, 1) >= n / 2) return {decode_utf16(bytes, true), StdinEncoding::utf16le};
    if (2 * zeros_at(bytes, 0) >= n / 2) return {decode_utf16(bytes, false), StdinEncoding::utf16be};
  }
  if (is_utf8(bytes)) return {trimmed(bytes), StdinEncoding::utf8};
  return {"", StdinEncoding::other};
}

std::string locale_code_page() {
  // Read through a private locale object so the process locale stays "C".
  locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  // Copied into a string before the locale is freed, since the returned text belongs to it.
  std::string name = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  return name;
}

// Repairs UTF-8 bytes that were once read as code page characters. With ISO-8859-1, "Ã©" goes back
// to the bytes C3 A9, which are valid UTF-8 for "é". Requiring the way back to give exactly the
// same text rules out lossy conversions. Plain ASCII normally passes unchanged.
std::optional<std::string> ansi_round_trip(std::string_view text, std::string_view code_page) {
  const std::string cp(code_page);
  auto bytes = convert(text, cp.c_str(), "UTF-8");
  if (!bytes || !is_utf8(*bytes)) return std::nullopt;
  const auto back = convert(*bytes, "UTF-8", cp.c_str());
  if (!back || *back != text) return std::nullopt;
  return bytes;
}

FixedPayload fix_payload_encoding(std::string text, StdinEncoding encoding,
                                  const std::optional<std::string>& payload_file,
                                  std::optional<std::string_view> code_page) {
  // Without a payload file the text is never touched, even if it looks damaged.
  if (!payload_file) return {std::move(text), encoding, EncodingFix::none};
  if (const auto bytes = read_payload_file(*payload_file)) {
    auto decoded = decode_payload(*bytes);
    // A file that decodes to nothing or to an unknown encoding does not replace the text; the code
    // page attempt follows instead.
    if (!decoded.text.empty() && decoded.encoding != StdinEncoding::other) {
      return {std::move(decoded.text), decoded.encoding, EncodingFix::file};
    }
  }
  if (text.empty()) return {std::move(text), encoding, EncodingFix::skipped};
  const std::string page = code_page ? std::string(*code_page) : locale_code_page();
  if (auto repaired = ansi_round_trip(text, page)) {
    return {std::move(*repaired), StdinEncoding::utf8, EncodingFix::ansi};
  }
  return {std::move(text), encoding, EncodingFix::skipped};
}

}  // namespace tamboa::hook_mode
