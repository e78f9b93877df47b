/*
 * Sends one feedback entry to the account service and turns the outcome into either nothing or a
 * text for the page. The job runs in send_feedback, which checks the kind and the cleaned text
 * before it looks up the address and install hash, so refused input causes no request. The
 * message, the language tag and the system name all pass through the same cleaning and are then
 * collected in a record that becomes the JSON body. The locale used for lower-casing is the one
 * thing kept between calls.
 */
#include "desktop/native/settings/feedback.hpp"

#include "account/base_url.hpp"
#include "account/http/request.hpp"
#include "account/install_hash.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/posix_io.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <locale.h>
#include <wctype.h>

namespace tamboa::feedback {
namespace {

constexpr std::size_t os_release_limit = 64u << 10;

// The value of KEY= in os-release form: one line, optionally in single or
// double quotes, with backslash escapes inside double quotes.
std::string os_release_value(std::string_view file, std::string_view key) {
  // Returns the first line whose key matches. The "=" must follow the key directly, so asking for
  // "NAME" skips a line such as NAMESPACE=x, and PRETTY_NAME= fails the prefix test.
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = text::trim(file.substr(start, end - start));
    // Moved on before the checks, so a skipped line cannot be read again; after a last line
    // without a line feed, start is past the end and the loop stops.
    start = end + 1;
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view value = line.substr(key.size() + 1);
    // At least two characters are needed, else a lone quote would count as both the opening and
    // the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      const char quote = value.front();
      value = value.substr(1, value.size() - 2);
      if (quote == '\'') return std::string(value);
      std::string out;
      for (std::size_t i = 0; i < value.size(); ++i) {
        // Skips the backslash and keeps what follows it: a\"b gives a"b. A backslash at the very
        // end has nothing to escape and stays.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
      }
      return out;
    }
    return std::string(value);
  }
  return {};
}

// Full lower-case mapping of the C.UTF-8 locale, character by character.
std::string lower(std::string_view s) {
  // Created once and kept for the life of the process. If the system lacks this locale the handle
  // is null, and characters beyond ASCII then pass through unchanged.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = text::next_char(s, pos);
    if (c < 0x80) {
      c = static_cast<char32_t>(text::ascii_lower(static_cast<char>(c)));
    } else if (utf8 != static_cast<locale_t>(nullptr)) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
    }
    text::append_utf8(out, c);
  }
  return out;
}

std::string translated_save() { return i18n::tr("err.save"); }

bool names_limit_code(std::string_view body) {
  // With exceptions turned off, a body that is not JSON gives a discarded value, which fails the
  // object test below.
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object()) return false;
  for (const char* key : {"code", "error"}) {
    const auto it = parsed.find(key);
    // Upper and lower case count as equal, so {"code":"LIMIT"} matches; a nested
    // {"error":{"code":"limit"}} does not, since its "error" is no string.
    if (it != parsed.end() && it->is_string() && text::ascii_lower(it->get<std::string>()) == limit_text) return true;
  }
  return false;
}

}  // namespace

std::string sanitize_text(std::string_view input) {
  std::string out;
  std::size_t pos = 0;
  while (pos < input.size()) {
    const char32_t c = text::next_char(input, pos);
    if (c == U'\t' || c == U'\n' || c == U'\r') {
      out += ' ';
    } else if (!text::is_control(c)) {
      text::append_utf8(out, c);
    }
  }
  // Trimmed last, because a leading or trailing line feed has become a blank by now. Blanks inside
  // stay: "a\r\nb" ends up with two between the letters.
  return std::string(text::trim(out));
}

std::string os_name(const std::filesystem::path& os_release) {
  // Links are followed because os-release is commonly a symbolic link on Linux. A failed read
  // counts as an empty file, which leads to "linux" below.
  const auto read = platform::read_regular_file(os_release.string(), {.limit = os_release_limit, .follow_link = true});
  const std::string file = read.error == 0 ? read.bytes : std::string();
  const std::string joined = os_release_value(file, "NAME") + " " + os_release_value(file, "VERSION_ID");
  const std::string cleaned = lower(sanitize_text(joined));
  // The cut can land just behind a blank, hence the second trim.
  const std::string_view cut = text::trim(text::clip_chars(cleaned, os_max_chars));
  return cut.empty() ? std::string("linux") : std::string(cut);
}

std::string feedback_lang(std::string_view lang) {
  const std::string cleaned = sanitize_text(lang);
  const std::string_view cut = text::clip_chars(cleaned, lang_max_chars);
  return cut.empty() ? std::string("en") : std::string(cut);
}

std::string feedback_body(const FeedbackRecord& r) {
  // The ordered type writes keys as they are inserted, so the order of these assignments is the
  // order in the body.
  nlohmann::ordered_json body;
  body["appVersion"] = r.app_version;
  body["channel"] = "production";
  body["installHash"] = r.install_hash;
  body["kind"] = r.kind;
  body["lang"] = r.lang;
  body["os"] = r.os;
  body["replyOk"] = r.reply_ok;
  body["text"] = r.text;
  // Invalid UTF-8 is replaced by U+FFFD; the default handler would throw here.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> judge_feedback_reply(const account::AccountReply& reply) {
  if (reply.status == 200) return std::nullopt;
  if (reply.status == 429 || names_limit_code(reply.body)) return std::string(limit_text);
  return translated_save();
}

std::optional<std::string> send_feedback(std::string_view kind, std::string_view text, bool reply_ok,
                                         std::string_view lang, const settings::AccountOptions& options) {
  if (kind != "bug" && kind != "idea" && kind != "other") return translated_save();
  FeedbackRecord record;
  record.kind = std::string(kind);
  record.text = sanitize_text(text);
  // Counted in characters after cleaning, so trailing line feeds do not use up the limit. A text
  // of 2001 characters is refused, not shortened.
  const std::size_t chars = text::char_count(record.text);
  if (chars == 0 || chars > text_max_chars) return translated_save();
  const auto base = options.base_url ? options.base_url() : account::base_url();
  // The lookup's own error text goes to the page as it is, unlike the other failures here.
  if (!base) return base.error();
  const auto hash = options.install_hash ? options.install_hash() : account::install_hash();
  if (!hash) return translated_save();
  record.app_version = std::string(app::program_version);
  record.install_hash = *hash;
  record.lang = feedback_lang(lang);
  record.os = os_name(options.os_release);
  record.reply_ok = reply_ok;
  const auto reply = account::http::post_v1(*base, feedback_path, feedback_body(record), options.exchange);
  if (!reply) return translated_save();
  return judge_feedback_reply(*reply);
}

}  // namespace tamboa::feedback
