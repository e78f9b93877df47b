#pragma once
// Just enough of TOML to see how a file defines its keys: the table headers
// and the keys each section assigns, with strings, multi-line strings and
// arrays that span lines stepped over. The marked-block writers use it to
// refuse a file where their block would redefine something the user has.
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::profile {

struct TomlDefinition {
  enum class Kind { table, array_table, key };
  Kind kind = Kind::key;
  std::vector<std::string> table;  // a header's path, or the section a key sits in
  std::vector<std::string> key;    // a key's dotted path; empty for headers
};

struct TomlOutline {
  std::vector<TomlDefinition> definitions;
  // False when the text ends inside a multi-line string or an open array,
  // so anything appended would become part of that value.
  bool complete = true;
  // Byte offsets of the lines that begin inside a multi-line string or an
  // array: their text is the value's, never a comment or a header.
  std::vector<std::size_t> value_lines;
};

TomlOutline toml_outline(std::string_view text);

}  // namespace tamboa::profile
