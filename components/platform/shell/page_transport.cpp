/*
 * Builds the scripts that call into the page's window.__tamboa object, and sorts page addresses by
 * origin and scheme. Text from outside goes through append_script_string, which copies runs of
 * plain bytes whole and escapes the others one at a time. JSON is therefore decoded twice in the
 * page: the script engine undoes the literal's escapes, then JSON.parse reads the result.
 */
#include "platform/shell/page_transport.hpp"
#include "platform/text.hpp"

#include <cstdio>

namespace tamboa::shell {
namespace {

// The prefix must be given in lower case, as only the text is lowered.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return text::ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// Bytes that go into a literal as they are: all but the quote, the
// backslash, '<', control bytes and the first byte of U+2028 and U+2029.
bool plain_byte(unsigned char c) {
  return c >= 0x20 && c != 0x7f && c != '\'' && c != '\\' && c != '<' && c != 0xe2;
}

}  // namespace

void append_script_string(std::string& out, std::string_view text) {
  // Room for the text and its two quotes; escapes may still make the string grow.
  out.reserve(out.size() + text.size() + 2);
  out += '\'';
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t plain = i;
    while (plain < text.size() && plain_byte(static_cast<unsigned char>(text[plain]))) ++plain;
    out.append(text.data() + i, plain - i);
    i = plain;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\x3c"; break;  // no "</script>" or "<!--" in any context
      default:
        if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          // U+2028 and U+2029 end a line in older script engines.
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else if (c == 0xe2) {
          out += static_cast<char>(c);
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        }
    }
    ++i;
  }
  out += '\'';
}

std::string script_string(std::string_view text) {
  std::string out;
  append_script_string(out, text);
  return out;
}

std::string reply_script(std::uint64_t id, bool ok, std::string_view value_json) {
  // The && chain makes the script do nothing while the page has not yet added resolve; such a
  // reply is dropped, not queued.
  std::string out = "window.__tamboa&&window.__tamboa.resolve&&window.__tamboa.resolve(";
  out += std::to_string(id);
  out += ok ? ",true,JSON.parse(" : ",false,JSON.parse(";
  append_script_string(out, value_json);
  out += "));";
  return out;
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string out = "window.__tamboa&&window.__tamboa.emit&&window.__tamboa.emit(";
  out.reserve(out.size() + event.size() + payload_json.size() + 32);
  append_script_string(out, event);
  out += ",JSON.parse(";
  append_script_string(out, payload_json);
  out += "));";
  return out;
}

std::string bridge_start_script(std::string_view label) {
  // An object that already exists is kept, so functions added to it earlier survive.
  return "window.__tamboa=window.__tamboa||{};window.__tamboa.label=" + script_string(label) + ";";
}

bool is_own_page(const PageOrigin& origin, std::string_view url) {
  const std::string base = origin.text();
  if (url == base) return true;
  return url.size() > base.size() && url.substr(0, base.size()) == base && url[base.size()] == '/';
}

bool is_web_address(std::string_view url) {
  return starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://");
}

}  // namespace tamboa::shell
