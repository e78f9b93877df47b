#include "platform/json_text.hpp"

#include <charconv>

#include "platform/text.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::json_text {

std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Printable ASCII other than the quotation mark and the reverse solidus is
// written as it is; every other text goes through the JSON library, which
// escapes and repairs it.
bool plain_ascii(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  quote_into(out, s);
  return out;
}

void quote_into(std::string& out, std::string_view s) {
  // Session and card lists write thousands of ids, words and paths a second.
  if (plain_ascii(s)) {
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return;
  }
  out += compact(Json(std::string(s)));
}

namespace {

struct TooDeep {};

// True when a value sits max_depth arrays or objects deep, or deeper: the
// depths the parser's callback would see, found in one pass over the text
// (outside strings) before any of it is built. The plain parser then runs
// without a callback, which cost a call and a few allocations per value.
bool nests_too_deep(std::string_view text) {
  int open = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '}' || c == ']') {
      --open;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':') continue;
    if (open >= max_depth) return true;
    if (c == '{' || c == '[') {
      ++open;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    }
  }
  return false;
}

// Copying or writing a value recurses once per level, so a payload nested
// deeper than any agent writes is refused at the door.
Json parse_bounded(std::string_view text) {
  if (nests_too_deep(text)) throw TooDeep{};
  return Json::parse(text);
}

// The four hexadecimal digits of "\uXXXX" at `at` (the backslash), or none.
std::optional<unsigned> unicode_escape(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  const char* digits = text.data() + at + 2;
  const auto [end, ec] = std::from_chars(digits, digits + 4, value, 16);
  if (ec != std::errc() || end != digits + 4) return std::nullopt;
  return value;
}

bool is_high_surrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string repaired(std::string_view raw) {
  const std::string text = text::valid_utf8(raw);
  constexpr std::string_view replacement = "\\uFFFD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const auto unit = unicode_escape(text, i);
    if (!unit) {
      // Any other escape is two characters; "\\" must not start a "\u".
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      const auto next = unicode_escape(text, i + 6);
      if (next && is_low_surrogate(*next)) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
      out += replacement;
    } else if (is_low_surrogate(*unit)) {
      out += replacement;
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

std::optional<Json> parse(std::string_view text) {
  // A raw NUL is never valid JSON, but the parser would stop reading there;
  // and the parser would skip a leading U+FEFF, which is no JSON either
  // (a byte order mark is taken off before text reaches here, if at all).
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  try {
    return parse_bounded(text);
  } catch (const TooDeep&) {
    return std::nullopt;
  } catch (const Json::exception&) {
  }
  try {
    return parse_bounded(repaired(text));
  } catch (const TooDeep&) {
    return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

ObjectWriter& ObjectWriter::raw(std::string_view key, std::string_view json) {
  if (!body_.empty()) body_ += ',';
  body_ += quote(key);
  body_ += ':';
  body_ += json;
  return *this;
}

ObjectWriter& ObjectWriter::str(std::string_view key, std::string_view value) {
  return raw(key, quote(value));
}

ObjectWriter& ObjectWriter::value(std::string_view key, const Json& value) {
  return raw(key, compact(value));
}

ObjectWriter& ObjectWriter::boolean(std::string_view key, bool value) {
  return raw(key, value ? "true" : "false");
}

ObjectWriter& ObjectWriter::number(std::string_view key, long long value) {
  return raw(key, std::to_string(value));
}

ObjectWriter& ObjectWriter::null(std::string_view key) { return raw(key, "null"); }

std::string ObjectWriter::finish() const { return "{" + body_ + "}"; }

ObjectInto::ObjectInto(std::string& out) : out_(out) { out_ += '{'; }

std::string& ObjectInto::key(std::string_view name) {
  if (!first_) out_ += ',';
  first_ = false;
  quote_into(out_, name);
  out_ += ':';
  return out_;
}

ObjectInto& ObjectInto::str(std::string_view key, std::string_view value) {
  quote_into(this->key(key), value);
  return *this;
}

ObjectInto& ObjectInto::boolean(std::string_view key, bool value) {
  this->key(key) += value ? "true" : "false";
  return *this;
}

ObjectInto& ObjectInto::number(std::string_view key, long long value) {
  this->key(key) += std::to_string(value);
  return *this;
}

ObjectInto& ObjectInto::null(std::string_view key) {
  this->key(key) += "null";
  return *this;
}

void ObjectInto::close() { out_ += '}'; }

ArrayWriter& ArrayWriter::raw(std::string_view json) {
  if (!empty_) body_ += ',';
  empty_ = false;
  body_ += json;
  return *this;
}

ArrayWriter& ArrayWriter::str(std::string_view value) { return raw(quote(value)); }

ArrayWriter& ArrayWriter::value(const Json& value) { return raw(compact(value)); }

ArrayWriter& ArrayWriter::boolean(bool value) { return raw(value ? "true" : "false"); }

ArrayWriter& ArrayWriter::number(long long value) { return raw(std::to_string(value)); }

ArrayWriter& ArrayWriter::null() { return raw("null"); }

std::string ArrayWriter::finish() const { return "[" + body_ + "]"; }

}  // namespace tamboa::json_text
