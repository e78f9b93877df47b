/*
 * Builds a redacted extract of the log files, stores it as one file and posts it to the account
 * server. diag_blob gives each log an equal share of the size limit and newest_lines fills it from
 * the end backwards, passing each line through redact_line before its size is counted.
 * send_diagnostics writes the extract, reads it back, wraps it in base64 and JSON and has the
 * reply judged. An empty optional means there is no error to report; a string is the text to show.
 */
#include "desktop/native/settings/diagnostics.hpp"

#include "account/base_url.hpp"
#include "account/http/request.hpp"
#include "account/install_hash.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/files.hpp"
#include "platform/posix_io.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace tamboa::diagnostics {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> log_names = {"dorvel.log", "hooks.log", "diag.log"};
// A log file rotates at 2 MiB; far larger ones are not read.
constexpr std::size_t log_read_limit = 16u << 20;

constexpr std::size_t window = 80;        // e-mail and redacted-stretch look-ahead
constexpr std::size_t path_window = 260;  // path look-ahead
constexpr std::size_t hex_secret = 32;
constexpr std::size_t prefix_chars = 8;
constexpr std::size_t email_name_max = 64;

using Chars = std::vector<char32_t>;

Chars decode(std::string_view s) {
  Chars out;
  std::size_t pos = 0;
  while (pos < s.size()) out.push_back(text::next_char(s, pos));
  return out;
}

bool in(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }
bool stop_a(char32_t c) { return text::is_white_space(c) || in(c, U"\"),;]"); }
bool stop_b(char32_t c) { return text::is_white_space(c) || in(c, U"\"',/;\\"); }
bool path_end(char32_t c) { return in(c, U"\n\r \"'"); }
// The range test must come before the cast, which would cut U+0141 down to 0x41 and take it for
// "A".
bool ascii_alnum(char32_t c) { return c < 0x80 && text::is_ascii_alnum(static_cast<char>(c)); }
bool email_name(char32_t c) { return ascii_alnum(c) || in(c, U"%+-._"); }
bool hex_digit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }
char32_t lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

// Characters from `from` up to the first one of the stop set; when none
// follows, the lesser of 80 and what is left.
template <class Stop>
std::size_t stretch(const Chars& c, std::size_t from, Stop stop) {
  for (std::size_t k = from; k < c.size(); ++k) {
    if (stop(c[k])) return k - from;
  }
  return std::min(window, c.size() - from);
}

std::size_t email_at(const Chars& c, std::size_t i) {
  const std::size_t end = std::min(c.size(), i + window);
  std::size_t at = i;
  while (at < end && c[at] != U'@') ++at;
  if (at == end) return 0;
  const std::size_t name = at - i;
  if (name < 1 || name > email_name_max) return 0;
  for (std::size_t k = i; k < at; ++k) {
    if (!email_name(c[k])) return 0;
  }
  // A "." after at least one character, with more than two after it.
  std::string domain;
  for (std::size_t k = at + 1; k < end; ++k) text::append_utf8(domain, c[k]);
  const auto dot = domain.find('.', 1);
  if (dot == std::string::npos || dot + 2 >= domain.size()) return 0;
  return std::max<std::size_t>(1, stretch(c, i, stop_a));
}

// Lower-cased so that "Bearer " and "BEARER " match alike. Eight characters are enough, as the
// longest marker has seven.
std::u32string prefix(const Chars& c, std::size_t i) {
  std::u32string p;
  for (std::size_t k = i; k < c.size() && p.size() < prefix_chars; ++k) p += lower(c[k]);
  return p;
}

// How many characters a redacted token covers.
std::size_t token_length(const Chars& c, std::size_t i, const std::u32string& p) {
  if (p.starts_with(U"bearer ")) {
    // The space in the marker is itself a stop character, so the search starts behind it: "Bearer
    // abc, x" covers 10 characters. The caller has matched all seven, so `after` is at most
    // c.size() and the subtraction below cannot wrap.
    const std::size_t after = i + 7;
    for (std::size_t k = after; k < c.size(); ++k) {
      if (stop_a(c[k])) return k - i;
    }
    return 7 + std::min(window, c.size() - after);
  }
  return std::max<std::size_t>(1, stretch(c, i, stop_b));
}

bool path_start(const Chars& c, std::size_t i) {
  if (c[i] == U'/') return true;
  if (c[i] == U'\\') return i + 1 < c.size() && c[i + 1] == U'\\';
  return i + 2 < c.size() && in(c[i], U"CcDF") && c[i + 1] == U':' && c[i + 2] == U'\\';
}

std::size_t path_length(const Chars& c, std::size_t i) {
  const std::size_t end = std::min(c.size(), i + path_window);
  std::size_t k = i;
  while (k < end && !path_end(c[k])) ++k;
  return std::max<std::size_t>(1, k - i);
}

// A log that is missing or cannot be read counts as empty, so it does not hold up the others.
std::string read_log(const fs::path& file) {
  const auto read = platform::read_regular_file(file.string(), {.limit = log_read_limit});
  return read.error == 0 ? read.bytes : std::string();
}

// The file's lines, redacted, newest last, within `budget` bytes.
std::string newest_lines(const std::string& log, std::size_t budget) {
  std::vector<std::string> kept;
  std::size_t used = 0;
  std::size_t end = log.size();
  // Takes one line per pass from the end: for "a\nb\n" first b from offset 2, then a from offset
  // 0.
  while (end > 0) {
    std::size_t stop = end;
    if (log[stop - 1] == '\n') --stop;
    const std::size_t start = log.rfind('\n', stop == 0 ? 0 : stop - 1);
    // When `stop` is 0 only a newline at offset 0 is left. rfind would find that same newline, and
    // start + 1 would put `from` behind `stop`.
    const std::size_t from = (start == std::string::npos || stop == 0) ? 0 : start + 1;
    std::string line = redact_line(std::string_view(log).substr(from, stop - from)) + "\n";
    // Stopping at the first line that does not fit, instead of trying shorter older ones, keeps
    // the result an unbroken tail of the log.
    if (used + line.size() > budget) break;
    used += line.size();
    kept.push_back(std::move(line));
    end = from;
  }
  std::string out;
  out.reserve(used);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) out += *it;
  return out;
}

std::string translated_save() { return i18n::tr("err.save"); }

}  // namespace

// Goes from left to right; a match writes a marker and skips its whole length, anything else
// copies one character. The lengths are at least 1, so the loop always moves on. "at /srv/a.c:12
// ok" becomes "at [path] ok", and "and/or" becomes "and[path]", as any slash starts a path.
std::string redact_line(std::string_view line) {
  const Chars c = decode(line);
  std::string out;
  std::size_t i = 0;
  while (i < c.size()) {
    if (const std::size_t n = email_at(c, i)) {
      out += "[redacted]";
      i += n;
      continue;
    }
    const std::u32string p = prefix(c, i);
    // The count may stop at 80, since 32 digits already mark the run as a secret; 31 do not.
    std::size_t hex = 0;
    while (i + hex < c.size() && hex < window && hex_digit(c[i + hex])) ++hex;
    if (p.starts_with(U"sk-") || p.starts_with(U"tb-") || (p.size() >= 7 && p.starts_with(U"bearer ")) ||
        hex >= hex_secret) {
      out += "[redacted]";
      i += token_length(c, i, p);
      continue;
    }
    if (path_start(c, i)) {
      out += "[path]";
      i += path_length(c, i);
      continue;
    }
    text::append_utf8(out, c[i]);
    ++i;
  }
  return out;
}

std::string diag_blob(const fs::path& log_folder, std::size_t limit) {
  // What one log leaves unused is not passed on. With a limit of 3000 each gets 1000; the heading
  // of hooks.log takes 16 of them, leaving 984 for its lines.
  const std::size_t share = limit / log_names.size();
  std::string blob;
  for (std::string_view name : log_names) {
    const std::string heading = "== " + std::string(name) + " ==\n";
    // Without this test the subtraction below would wrap to a huge budget.
    if (heading.size() > share) continue;
    blob += heading;
    blob += newest_lines(read_log(log_folder / name), share - heading.size());
  }
  return blob;
}

std::string base64(std::string_view bytes) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended over the other bits.
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  const std::size_t left = bytes.size() - i;
  // One or two bytes remain and are filled up with zero bits: "Ma" gives n = 0x4D6100 and "TWE=",
  // while a single byte gives two letters and "==".
  if (left > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += left == 2 ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string diagnostics_body(std::string_view version, std::string_view diag_base64, std::string_view install_hash) {
  nlohmann::ordered_json body;
  body["appVersion"] = std::string(version);
  body["diag"] = std::string(diag_base64);
  body["installHash"] = std::string(install_hash);
  body["os"] = "linux";
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> judge_diagnostics_reply(const account::AccountReply& reply) {
  if (reply.status == 200) return std::nullopt;
  // This one message is shown as it stands; any other reply without status 200 gives the general
  // save error.
  if (reply.body.find(store_missing_text) != std::string::npos) return std::string(store_missing_text);
  return translated_save();
}

std::optional<std::string> send_diagnostics(bool include, bool button, const settings::AccountOptions& options) {
  // With neither flag set nothing is written or sent, and that is no error.
  if (!include && !button) return std::nullopt;
  const auto folder = diag::log_dir();
  if (!folder || diag::create_private_dirs(*folder)) return translated_save();
  const std::string file = (*folder / diag_file_name).string();
  if (platform::write_private_file(file, diag_blob(*folder))) return translated_save();
  // The file as it is now: what is sent is what a person finds there.
  const auto read = platform::read_regular_file(file, {.limit = diag_max_bytes + 1});
  // The read allows one byte beyond the maximum, so a file that is too large cannot pass for one
  // exactly at the limit.
  if (read.error != 0 || read.bytes.empty() || read.bytes.size() > diag_max_bytes) return translated_save();

  // Functions set in `options` take the place of the account's own, here and for the install hash.
  const auto base = options.base_url ? options.base_url() : account::base_url();
  if (!base) return base.error();
  const auto hash = options.install_hash ? options.install_hash() : account::install_hash();
  if (!hash) return translated_save();
  account::http::ExchangeOptions exchange = options.exchange;
  exchange.request_limit = options.diagnostics_limit;
  const auto reply = account::http::request(*base, "POST", diagnostics_path,
                                            diagnostics_body(app::program_version, base64(read.bytes), *hash), "",
                                            exchange);
  if (!reply) return translated_save();
  return judge_diagnostics_reply(*reply);
}

std::optional<std::string> open_logs_folder(const std::function<bool(const fs::path&)>& open_folder) {
  const auto folder = diag::log_dir();
  // The order matters: the folder is tested before it is dereferenced and created before it is
  // opened, and an empty function is ruled out because calling it would throw.
  if (!folder || diag::create_private_dirs(*folder) || !open_folder || !open_folder(*folder)) {
    return std::string(logs_folder_failed_text);
  }
  return std::nullopt;
}

}  // namespace tamboa::diagnostics
