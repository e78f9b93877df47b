/*
 * Cuts short texts out of JSON payloads for display and for log lines. Each public function looks
 * fields up by key, then shapes the text or refuses it. Nothing usable yields an empty result, and
 * no state is kept between calls.
 */
#include "adapters/live/payload_texts.hpp"

#include "adapters/live/payload_fields.hpp"
#include "adapters/live/text_shapers.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace tamboa::live {
namespace {

bool fit_for_base_name(std::string_view name) {
  // The limit counts bytes: 41 two-byte characters make 82 and are refused.
  if (name.empty() || name.size() > 80) return false;
  for (std::size_t pos = 0; pos < name.size();) {
    // `next_char` moves `pos` on; the loop has no step of its own.
    const char32_t c = text::next_char(name, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

// A line that names a file rather than a plan.
bool looks_like_path(std::string_view line) {
  // `front()` needs a non-empty line, which the caller checks first. Any ":/" counts, so a line
  // holding a web address is passed over too.
  return line.find(":\\") != std::string_view::npos || line.find(":/") != std::string_view::npos ||
         line.front() == '\\' || line.front() == '/';
}

}  // namespace

std::optional<std::string> file_base_name(const json_text::Json& payload_or_input) {
  const auto path = first_field(payload_or_input, keys::base_name_file);
  if (!path) return std::nullopt;
  // Both separators cut on every platform: "C:\work\a.txt" gives "a.txt". "src/" leaves an empty
  // name, which is refused.
  const auto cut = path->find_last_of("/\\");
  const std::string_view last =
      text::trim(cut == std::string::npos ? std::string_view(*path)
                                          : std::string_view(*path).substr(cut + 1));
  if (!fit_for_base_name(last)) return std::nullopt;
  return std::string(last);
}

std::string plan_title(const json_text::Json& payload) {
  const auto plan = first_field(tool_input(payload), keys::plan);
  if (!plan) return {};
  std::string_view rest = *plan;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Moves on before the line is judged, so that `continue` cannot read the same line again.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim(line);
    while (!line.empty() && line.front() == '#') line.remove_prefix(1);
    // Trimmed again for the gap after the marks: "## Fix login" becomes "Fix login", and a bare
    // "###" becomes empty and is skipped.
    line = text::trim(line);
    if (line.empty() || looks_like_path(line)) continue;
    return one_line(line, 60);
  }
  return {};
}

std::string question_text(const json_text::Json& object, std::size_t n) {
  for (const std::string_view key : keys::question) {
    const json_text::Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) continue;
    std::string line = single_line(value->get_ref<const std::string&>(), n);
    // A string that shapes to nothing does not end the search; the next key gets its turn.
    if (!line.empty()) return line;
  }
  return {};
}

PayloadLogFields payload_log_fields(const json_text::Json& payload) {
  PayloadLogFields fields;
  fields.event = log_token(first_field(payload, keys::event_name).value_or(""));
  fields.tool = log_token(tool_name(payload));
  if (payload.is_object()) {
    std::vector<std::string_view> names;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
      const std::string& key = it.key();
      // A key that `log_token` would alter is left out, not printed in altered form. The views
      // point into the payload's own keys, so no key is copied.
      if (log_token(key) == key) names.push_back(key);
    }
    std::sort(names.begin(), names.end());
    for (const std::string_view key : names) {
      if (!fields.keys.empty()) fields.keys += ',';
      fields.keys += key;
    }
  }
  return fields;
}

}  // namespace tamboa::live
