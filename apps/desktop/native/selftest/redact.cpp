#include "desktop/native/selftest/redact.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "desktop/native/selftest/probe.hpp"
#include "platform/text.hpp"

namespace tamboa::selftest {
namespace {

constexpr std::size_t window = 80;       // e-mail look-ahead and the cap of a redacted stretch
constexpr std::size_t path_window = 260;
constexpr std::size_t max_mail_name = 64;
constexpr std::size_t secret_run = 32;

// The text as characters, each with the bytes it came from, so what is not
// redacted goes out exactly as it came in.
struct Chars {
  std::u32string c;
  std::vector<std::size_t> at;  // byte offset of each character, plus the end
  std::string_view bytes;

  explicit Chars(std::string_view s) : bytes(s) {
    for (std::size_t pos = 0; pos < s.size();) {
      at.push_back(pos);
      c.push_back(text::next_char(s, pos));
    }
    at.push_back(s.size());
  }
  std::size_t size() const { return c.size(); }
  std::string_view original(std::size_t i, std::size_t n) const { return bytes.substr(at[i], at[i + n] - at[i]); }
};

bool in(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }
bool stop_a(char32_t c) { return text::is_white_space(c) || in(c, U"\"),;]"); }
bool stop_b(char32_t c) { return text::is_white_space(c) || in(c, U"\"',/;\\"); }
bool path_end(char32_t c) { return in(c, U"\n\r \"'"); }
bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char32_t c) { return ascii_letter(c) || ascii_digit(c); }
bool mail_name(char32_t c) { return ascii_alnum(c) || in(c, U"%+-._"); }
bool hex_digit(char32_t c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool base64_char(char32_t c) { return ascii_alnum(c) || c == '+' || c == '/'; }
bool base64url_char(char32_t c) { return ascii_alnum(c) || c == '-' || c == '_'; }
char32_t lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Characters from i up to the first one of the stop set; with none in the
// rest of the text, the lesser of the window and what is left.
template <class Stop>
std::size_t stretch(const Chars& t, std::size_t i, Stop stop) {
  for (std::size_t k = i; k < t.size(); ++k) {
    if (stop(t.c[k])) return k - i;
  }
  return std::min(window, t.size() - i);
}

bool starts_with_lower(const Chars& t, std::size_t i, std::u32string_view prefix) {
  if (t.size() - i < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (lower(t.c[i + k]) != prefix[k]) return false;
  }
  return true;
}

bool is_mail_address(const Chars& t, std::size_t i) {
  const std::size_t n = std::min(window, t.size() - i);
  std::size_t at_sign = n;
  for (std::size_t k = i; k < i + n; ++k) {
    if (t.c[k] == '@') {
      at_sign = k;
      break;
    }
    if (!mail_name(t.c[k])) return false;
  }
  // Every character before the "@" is ASCII: the count is the byte offset.
  const std::size_t a = at_sign - i;
  if (at_sign == i + n || a < 1 || a > max_mail_name) return false;
  std::size_t bytes_after = 0;
  std::optional<std::size_t> dot;
  for (std::size_t k = at_sign + 1; k < i + n; ++k) {
    if (t.c[k] == '.' && !dot) dot = bytes_after;
    bytes_after += utf8_length(t.c[k]);
  }
  return dot && *dot >= 1 && *dot + 2 < bytes_after;
}

// Key-like prefixes and the token shapes of common services.
bool key_like(const Chars& t, std::size_t i) {
  for (std::u32string_view prefix : {U"sk-", U"tb-", U"ghp_", U"gho_", U"ghu_", U"ghs_", U"ghr_", U"github_pat_"}) {
    if (starts_with_lower(t, i, prefix)) return true;
  }
  // Slack: xoxb-, xoxp-, xoxa-, xoxr-, xoxs-, xoxe-.
  if (starts_with_lower(t, i, U"xox") && t.size() - i >= 5 && in(lower(t.c[i + 3]), U"abeprs") && t.c[i + 4] == '-') {
    return true;
  }
  // A JSON web token: "eyJ", its base64url header, a dot, more.
  if (t.size() - i > 3 && t.c[i] == 'e' && t.c[i + 1] == 'y' && t.c[i + 2] == 'J') {
    std::size_t k = i + 3;
    while (k < t.size() && base64url_char(t.c[k])) ++k;
    return k - i >= 10 && k + 1 < t.size() && t.c[k] == '.' && base64url_char(t.c[k + 1]);
  }
  return false;
}

bool bearer(const Chars& t, std::size_t i) { return starts_with_lower(t, i, U"bearer "); }

bool hex_run(const Chars& t, std::size_t i) {
  std::size_t n = 0;
  while (i + n < t.size() && n < window && hex_digit(t.c[i + n])) ++n;
  return n >= secret_run;
}

// 32 or more base64 characters holding both letters and digits, begun by a
// letter or digit (a "/" there begins a path).
bool base64_run(const Chars& t, std::size_t i) {
  if (!ascii_alnum(t.c[i])) return false;
  std::size_t n = 0;
  bool letter = false, digit = false;
  while (i + n < t.size() && n < window && base64_char(t.c[i + n])) {
    letter = letter || ascii_letter(t.c[i + n]);
    digit = digit || ascii_digit(t.c[i + n]);
    ++n;
  }
  return n >= secret_run && letter && digit;
}

// A drive path (any letter, not the end of a word such as "https"), a
// POSIX root or a network path.
bool path_start(const Chars& t, std::size_t i) {
  if (t.c[i] == '/') return true;
  if (t.c[i] == '\\') return i + 1 < t.size() && t.c[i + 1] == '\\';
  return ascii_letter(t.c[i]) && (i == 0 || !ascii_alnum(t.c[i - 1])) && i + 2 < t.size() && t.c[i + 1] == ':' &&
         (t.c[i + 2] == '\\' || t.c[i + 2] == '/');
}

std::size_t user_name_at(const Chars& t, std::size_t i, const std::vector<std::u32string>& names) {
  if (i > 0 && ascii_alnum(t.c[i - 1])) return 0;
  for (const auto& name : names) {
    if (!starts_with_lower(t, i, name)) continue;
    const std::size_t end = i + name.size();
    if (end == t.size() || !ascii_alnum(t.c[end])) return name.size();
  }
  return 0;
}

std::u32string lower_chars(std::string_view s) {
  std::u32string out;
  for (std::size_t pos = 0; pos < s.size();) out.push_back(lower(text::next_char(s, pos)));
  return out;
}

std::string last_component(std::string_view folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.remove_suffix(1);
  const std::size_t cut = folder.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? folder : folder.substr(cut + 1));
}

}  // namespace

ReportPrivacy report_privacy(const std::filesystem::path& test_folder) {
  ReportPrivacy privacy{test_folder.string(), {}};
  auto add = [&](const char* name) {
    if (name == nullptr || *name == '\0') return;
    if (std::find(privacy.user_names.begin(), privacy.user_names.end(), name) == privacy.user_names.end()) {
      privacy.user_names.emplace_back(name);
    }
  };
  if (const passwd* account = ::getpwuid(::geteuid())) add(account->pw_name);
  add(std::getenv("USER"));
  add(std::getenv("LOGNAME"));
  return privacy;
}

std::string redact_report(std::string_view input, const std::filesystem::path& test_folder) {
  return redact_report(input, report_privacy(test_folder));
}

std::string redact_report(std::string_view input, const ReportPrivacy& privacy) {
  const Chars t(input);
  const std::string own_key = folder_key(text::valid_utf8(privacy.test_folder));
  const std::u32string own_name = lower_chars(last_component(privacy.test_folder));
  std::vector<std::u32string> names;
  for (const auto& name : privacy.user_names) {
    if (text::char_count(name) >= 2) names.push_back(lower_chars(name));
  }
  std::string out;
  // The end of a path in the test folder that is being shown: its "/"
  // separators begin no new path.
  std::size_t shown_until = 0;
  std::size_t i = 0;
  auto redact_token = [&](bool after_bearer) {
    out += redacted_marker;
    if (after_bearer) {
      i += 7;
      i += stretch(t, i, stop_a);
    } else {
      i += stretch(t, i, stop_b);
    }
  };
  while (i < t.size()) {
    if (is_mail_address(t, i)) {
      out += redacted_marker;
      i += stretch(t, i, stop_a);
      continue;
    }
    if (bearer(t, i)) {
      redact_token(true);
      continue;
    }
    if (key_like(t, i) || hex_run(t, i) || base64_run(t, i)) {
      redact_token(false);
      continue;
    }
    if (i >= shown_until && path_start(t, i)) {
      std::size_t length = 0;
      while (i + length < t.size() && length < path_window && !path_end(t.c[i + length])) ++length;
      const std::string p(t.original(i, length));
      const std::string key = folder_key(text::valid_utf8(p));
      const bool inside = !own_key.empty() && (key == own_key || key.starts_with(own_key + "\\"));
      if (!inside) {
        out += path_marker;
        i += length;
        continue;
      }
      std::optional<std::size_t> w;
      if (!own_name.empty()) {
        for (std::size_t k = 0; k + own_name.size() <= length && !w; ++k) {
          if (starts_with_lower(t, i + k, own_name)) w = k;
        }
      }
      if (w && *w > 0) {
        shown_until = i + length;
        i += *w;
        continue;
      }
      out += t.original(i, 1);
      ++i;
      continue;
    }
    if (const std::size_t n = user_name_at(t, i, names); n > 0) {
      out += redacted_marker;
      i += n;
      continue;
    }
    out += t.original(i, 1);
    ++i;
  }
  return out;
}

}  // namespace tamboa::selftest
