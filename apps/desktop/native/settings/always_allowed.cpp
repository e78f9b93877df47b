/*
 * Turns the rules file into a list of rules and back, strict about the text as a whole but lenient
 * row by row. Loading and changing both go through parse_rules, where RulesReader builds a JSON
 * tree from parser events, read_row maps an element to a rule and rule_is_valid has the last word.
 * save_rules and change_rules share rewrite, which reads, changes and writes inside one locked
 * update. A row that parse_rules drops is missing from the list handed to a change, so the next
 * write removes it from the file too.
 */
#include "desktop/native/settings/always_allowed.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "adapters/installers/agent_names.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/locked_file.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::always_allowed {
namespace {

using Json = nlohmann::json;

constexpr std::size_t read_limit = 16u << 20;
constexpr std::size_t max_depth = 256;
constexpr std::size_t text_field_count = 5;
// The five texts and, as an optional sixth element, the Unix time.
constexpr std::size_t array_row_max = 6;

struct TextField {
  std::string_view key;
  std::string AlwaysAllowed::*field;
};
// Array rows are read by position in this table and rule_to_json writes its keys in the same
// order, so moving an entry changes both.
constexpr TextField text_fields[text_field_count] = {
    {"id", &AlwaysAllowed::id},           {"agent", &AlwaysAllowed::agent},
    {"pattern", &AlwaysAllowed::pattern}, {"project", &AlwaysAllowed::project},
    {"addedAt", &AlwaysAllowed::added_at},
};

// Builds the value while it notes which row objects name a key twice, which
// the tree alone would hide.
class RulesReader {
 public:
  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value)); }
  bool string(Json::string_t& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& name) {
    Frame& top = stack_.back();
    // Depth 2 is an object directly inside the outer array. That array's size is the number of
    // rows already closed, which is the index of the row being read: 2 while the third row is
    // open. Names repeated deeper down are not noted.
    if (stack_.size() == 2 && top.value.contains(name)) twice_.insert(stack_.front().value.size());
    top.key = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  Json take() { return std::move(root_); }
  bool names_a_key_twice(std::size_t row) const { return twice_.count(row) != 0; }

 private:
  struct Frame {
    Json value;
    std::string key;
  };

  // Hands a finished value to its parent: the root when nothing is open, the end of an open array,
  // or the last key of an open object. Finished containers arrive here through close.
  bool put(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
    } else if (Frame& top = stack_.back(); top.value.is_array()) {
      top.value.push_back(std::move(value));
    } else {
      top.value[top.key] = std::move(value);
    }
    return true;
  }
  bool open(Json container) {
    // False stops the parser, so a 257th open container makes parse_rules reject the whole text.
    if (stack_.size() >= max_depth) return false;
    stack_.push_back({std::move(container), {}});
    return true;
  }
  bool close() {
    // The value is moved out before pop_back destroys its frame, and put must follow the pop so
    // that it finds the parent on top.
    Json done = std::move(stack_.back().value);
    stack_.pop_back();
    return put(std::move(done));
  }

  std::vector<Frame> stack_;
  Json root_;
  std::set<std::size_t> twice_;
};

// null reads as absent; otherwise a whole number from 0 to 2^64-1 without
// fraction or exponent.
bool read_unix(const Json& value, AlwaysAllowed& rule) {
  if (value.is_null()) return true;
  // 5 is taken here; -5 and 5.0 fall through to false, and read_row then drops the row.
  if (value.is_number_unsigned()) {
    rule.added_at_unix = value.get<std::uint64_t>();
    return true;
  }
  if (value.is_number_integer() && value.get<std::int64_t>() == 0) {  // "-0"
    rule.added_at_unix = 0;
    return true;
  }
  return false;
}

// Takes a row as an object or as an array and puts both through rule_is_valid. Unknown object keys
// are ignored, so a later rewrite does not keep them.
std::optional<AlwaysAllowed> read_row(const Json& row) {
  AlwaysAllowed rule;
  if (row.is_object()) {
    for (const auto& field : text_fields) {
      auto it = row.find(field.key);
      if (it == row.end() || !it->is_string()) return std::nullopt;
      rule.*field.field = it->get<std::string>();
    }
    if (auto it = row.find("addedAtUnix"); it != row.end() && !read_unix(*it, rule)) return std::nullopt;
    // A null digest refuses the row, whereas a null addedAtUnix reads as absent. The array form
    // has no place for a digest.
    if (auto it = row.find(command_digest_key); it != row.end()) {
      if (!it->is_string()) return std::nullopt;
      rule.command_sha256 = it->get<std::string>();
    }
  } else if (row.is_array()) {
    if (row.size() < text_field_count || row.size() > array_row_max) return std::nullopt;
    for (std::size_t i = 0; i < text_field_count; ++i) {
      if (!row[i].is_string()) return std::nullopt;
      rule.*text_fields[i].field = row[i].get<std::string>();
    }
    if (row.size() == array_row_max && !read_unix(row[text_field_count], rule)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!rule_is_valid(rule)) return std::nullopt;
  return rule;
}

std::string rules_path(const std::filesystem::path& folder) { return (folder / rules_file).string(); }

// Everything after "read the current bytes": an unreadable file is moved
// aside before anything is written over it.
std::optional<std::string> rewrite(const std::filesystem::path& folder,
                                   const std::function<bool(std::vector<AlwaysAllowed>&)>& change) {
  const auto failed = [] { return i18n::tr("err.permissionSave"); };
  if (diag::create_private_dirs(folder)) return failed();
  const auto result = settings::update_locked(rules_path(folder), [&](const std::optional<std::string>& current) {
    std::vector<AlwaysAllowed> rules;
    // No current text means starting from an empty list. Text that does not parse is reported
    // before `change` runs, so damaged content is not mistaken for an empty list.
    if (current) {
      auto parsed = parse_rules(*current);
      if (!parsed) return platform::StateChange::unreadable();
      rules = std::move(*parsed);
    }
    // A change that answers false ends as `left`, which the test below counts as success: nothing
    // is written and no error returned.
    if (!change(rules)) return platform::StateChange::leave();
    return platform::StateChange::write(rules_to_json(rules));
  });
  if (result != platform::StateResult::written && result != platform::StateResult::left) return failed();
  return std::nullopt;
}

}  // namespace

bool is_rule_id(std::string_view id) {
  return !id.empty() && id.size() <= max_id_bytes && std::all_of(id.begin(), id.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
  });
}

bool is_command_digest(std::string_view digest) {
  return digest.size() == command_digest_chars && std::all_of(digest.begin(), digest.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
  });
}

// The pattern is limited in bytes, the project in characters: 41 two-byte letters (82 bytes) are
// too long for a pattern, while 1024 of them still fit a project.
bool rule_is_valid(const AlwaysAllowed& rule) {
  return is_rule_id(rule.id) && connect::agent_row(rule.agent).has_value() && !rule.pattern.empty() &&
         rule.pattern.size() <= max_pattern_bytes && text::char_count(rule.project) <= max_project_chars &&
         (!rule.command_sha256 || is_command_digest(*rule.command_sha256));
}

std::optional<std::vector<AlwaysAllowed>> parse_rules(std::string_view text) {
  // The parser would skip a byte-order mark and stop at a NUL; neither is JSON text.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
  RulesReader reader;
  try {
    // The last two arguments make the parser refuse text after the value and refuse comments.
    if (!Json::sax_parse(text, &reader, Json::input_format_t::json, true, false)) return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  const Json top = reader.take();
  if (!top.is_array()) return std::nullopt;
  std::vector<AlwaysAllowed> rules;
  for (std::size_t i = 0; i < top.size(); ++i) {
    // The index counts all elements, those that read_row drops included, so it agrees with the one
    // the reader noted.
    if (reader.names_a_key_twice(i)) continue;
    if (auto rule = read_row(top[i])) rules.push_back(std::move(*rule));
  }
  return rules;
}

std::vector<AlwaysAllowed> load_rules(const std::filesystem::path& folder) {
  const platform::ReadBytes read = platform::read_regular_file(
      rules_path(folder), {.limit = read_limit, .follow_link = true, .own_user_only = true});
  // A failed read and text that does not parse look the same to the caller; nothing is written in
  // either case.
  if (read.error != 0) return {};
  return parse_rules(read.bytes).value_or(std::vector<AlwaysAllowed>{});
}

std::optional<std::string> save_rules(const std::filesystem::path& folder, const std::vector<AlwaysAllowed>& rules) {
  // The list is replaced, not merged, but going through rewrite still has the old text parsed, so
  // an unreadable file is noticed before it is overwritten.
  return rewrite(folder, [&](std::vector<AlwaysAllowed>& current) {
    current = rules;
    return true;
  });
}

std::optional<std::string> change_rules(const std::filesystem::path& folder,
                                        const std::function<bool(std::vector<AlwaysAllowed>&)>& change) {
  return rewrite(folder, change);
}

std::string rule_to_json(const AlwaysAllowed& rule) {
  json_text::ObjectWriter row;
  // Empty texts are written too, as read_row refuses an object that lacks one of the five keys.
  for (const auto& field : text_fields) row.str(field.key, rule.*field.field);
  if (rule.added_at_unix) row.raw("addedAtUnix", std::to_string(*rule.added_at_unix));
  if (rule.command_sha256) row.str(command_digest_key, *rule.command_sha256);
  return row.finish();
}

std::string rules_to_json(const std::vector<AlwaysAllowed>& rules) {
  std::string out = "[";
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (i != 0) out += ',';
    out += rule_to_json(rules[i]);
  }
  return out + "]";
}

}  // namespace tamboa::always_allowed
