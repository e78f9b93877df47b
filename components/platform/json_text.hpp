#pragma once
// The one way JSON text is read and written. Generic values are written
// compact with keys in ascending byte order; records with a fixed member
// order go through ObjectWriter, lists of them through ArrayWriter. None of
// them throws on broken UTF-8.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tamboa::json_text {

using Json = nlohmann::json;

// Compact, keys sorted by byte, invalid UTF-8 replaced by U+FFFD.
std::string compact(const Json& value);

// JSON text of one string value, quotes included.
std::string quote(std::string_view s);

// The same, appended to `out`.
void quote_into(std::string& out, std::string_view s);

inline constexpr int max_depth = 256;

// No value for text that is not JSON, holds a NUL byte or nests deeper than
// max_depth. Broken UTF-8 inside strings and lone surrogate escapes are
// repaired rather than refused.
std::optional<Json> parse(std::string_view text);

// The text with broken UTF-8 and every "\uD800".."\uDFFF" escape that lacks
// its other half (as a string cut mid-emoji leaves it) turned into U+FFFD:
// what the parser is given when it refused the text as it came.
std::string repaired(std::string_view text);

// Appends members in the order they are given.
class ObjectWriter {
 public:
  ObjectWriter& raw(std::string_view key, std::string_view json);
  ObjectWriter& str(std::string_view key, std::string_view value);
  ObjectWriter& value(std::string_view key, const Json& value);
  ObjectWriter& boolean(std::string_view key, bool value);
  ObjectWriter& number(std::string_view key, long long value);
  ObjectWriter& null(std::string_view key);
  std::string finish() const;

 private:
  std::string body_;
};

// ObjectWriter for a text being built: writes one object's members
// straight into `out` (a list of a thousand records becomes one growing
// text, not a text per record and member copied into it); close() ends it.
class ObjectInto {
 public:
  explicit ObjectInto(std::string& out);
  ObjectInto(const ObjectInto&) = delete;
  ObjectInto& operator=(const ObjectInto&) = delete;

  // Writes the key; the member's value is appended to the text it returns.
  std::string& key(std::string_view name);
  ObjectInto& str(std::string_view key, std::string_view value);
  ObjectInto& boolean(std::string_view key, bool value);
  ObjectInto& number(std::string_view key, long long value);
  ObjectInto& null(std::string_view key);
  void close();

 private:
  std::string& out_;
  bool first_ = true;
};

// Appends elements in the order they are given.
class ArrayWriter {
 public:
  ArrayWriter& raw(std::string_view json);
  ArrayWriter& str(std::string_view value);
  ArrayWriter& value(const Json& value);
  ArrayWriter& boolean(bool value);
  ArrayWriter& number(long long value);
  ArrayWriter& null();
  std::string finish() const;

 private:
  std::string body_;
  bool empty_ = true;
};

}  // namespace tamboa::json_text
