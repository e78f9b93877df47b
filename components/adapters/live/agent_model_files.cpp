/*
 * Looks for a model name in files on disk with small text scans instead of full TOML and JSON
 * parsing. For Grok, one function picks the folder and another reads the config in the folder it
 * is given. For Antigravity, the payload's paths yield candidate folders, which are tried in turn
 * until a summary names a model. Both ways end in model_text, and a missing folder, file or key
 * comes back as nullopt.
 */
#include "adapters/live/agent_model_files.hpp"

#include "adapters/live/bounded_file.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/text_shapers.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tamboa::live {
namespace {

std::optional<std::string> model_text(std::string_view raw) {
  std::string model = one_line(raw, 40);
  if (model.empty()) return std::nullopt;
  return model;
}

// A variable set to nothing is treated as unset, so an empty USERPROFILE still lets HOME be tried.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The length test keeps a lone quote from matching itself as both ends, which would make the size
// subtraction wrap around.
std::string_view unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

// A TOML value: a basic or literal string up to its closing quote, or a bare
// word up to a comment.
std::string_view toml_value(std::string_view s) {
  if (!s.empty() && (s.front() == '"' || s.front() == '\'')) {
    // Starting at 1 skips the opening quote, and whatever follows the closing one is dropped:
    // `"a#b" # note` gives a#b, while the bare `fast # note` gives fast.
    const auto close = s.find(s.front(), 1);
    return close == std::string_view::npos ? std::string_view() : s.substr(1, close - 1);
  }
  return text::trim(s.substr(0, s.find('#')));
}

// `/a/b` gives `/a`; both `/a` and `/` give `/`, so the result is never empty.
std::string parent_of(const std::string& folder) {
  const auto cut = folder.find_last_of('/');
  if (cut == std::string::npos || cut == 0) return "/";
  return folder.substr(0, cut);
}

std::string folder_of_file(std::string_view path) {
  const auto cut = path.find_last_of('/');
  if (cut == std::string_view::npos) return {};
  return std::string(path.substr(0, cut == 0 ? 1 : cut));
}

}  // namespace

std::optional<std::string> config_default_model(std::string_view toml) {
  bool in_models = false;
  while (!toml.empty()) {
    const auto end = toml.find('\n');
    const std::string_view line = text::trim(toml.substr(0, end));
    // The line is cut off before any continue below, so each pass shortens the text and the loop
    // ends.
    toml = end == std::string_view::npos ? std::string_view() : toml.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Each header switches the flag anew. `[models]` and `[ "models" ]` turn it on; `[[models]]`
      // and `[models.x]` turn it off.
      const auto close = line.find(']');
      in_models = !line.starts_with("[[") && close != std::string_view::npos &&
                  unquote(text::trim(line.substr(1, close - 1))) == "models";
      continue;
    }
    if (!in_models) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (unquote(text::trim(line.substr(0, eq))) != "default") continue;
    // The first `default` in the table settles the search, even when its value gives no model.
    return model_text(toml_value(text::trim(line.substr(eq + 1))));
  }
  return std::nullopt;
}

std::optional<std::string> summary_model(std::string_view summary) {
  constexpr std::string_view key = "\"current_model_id\"";
  const auto skip_space = [&](std::size_t pos) {
    while (pos < summary.size() &&
           (summary[pos] == ' ' || summary[pos] == '\t' || summary[pos] == '\n' ||
            summary[pos] == '\r')) {
      ++pos;
    }
    return pos;
  };
  // Finds the quoted key as plain text at whatever depth it sits. A hit without a colon and an
  // opening quote after it, such as one whose value is null, is passed over and the search resumes
  // one character on.
  for (auto at = summary.find(key); at != std::string_view::npos; at = summary.find(key, at + 1)) {
    std::size_t pos = skip_space(at + key.size());
    if (pos >= summary.size() || summary[pos] != ':') continue;
    pos = skip_space(pos + 1);
    if (pos >= summary.size() || summary[pos] != '"') continue;
    const auto close = summary.find('"', pos + 1);
    // No quote is left in the text, so the key, itself quoted, cannot occur again.
    if (close == std::string_view::npos) return std::nullopt;
    if (auto model = model_text(summary.substr(pos + 1, close - pos - 1))) return model;
  }
  return std::nullopt;
}

std::optional<std::string> grok_folder() {
  if (const auto home = env_text("GROK_HOME")) {
    if (auto folder = real_folder(*home)) return folder;
  }
  auto base = env_text("USERPROFILE");
  if (!base) base = env_text("HOME");
  if (!base) return std::nullopt;
  return real_folder(*base + "/.grok");
}

std::optional<std::string> grok_config_model(const std::string& folder) {
  const auto content = read_bounded_file(folder + "/config.toml", grok_config_limit);
  if (!content) return std::nullopt;
  return config_default_model(*content);
}

std::optional<std::string> antigravity_summary_model(const json_text::Json& payload) {
  std::vector<std::string> named;
  if (const auto artifacts = artifact_folder(payload)) {
    if (auto real = real_folder(*artifacts)) named.push_back(*real);
  }
  if (const auto transcript = transcript_path(payload)) {
    if (auto real = real_folder(folder_of_file(*transcript))) named.push_back(*real);
  }
  // A separate copy, because appending to the vector being looped over could invalidate the loop's
  // iterators. Named folders come before parents: artifacts in `/a/c` and a transcript in `/a/b`
  // give `/a/c`, `/a/b`, `/a`, `/a`, and the repeat is skipped below.
  std::vector<std::string> folders = named;
  for (const std::string& folder : named) folders.push_back(parent_of(folder));
  std::vector<std::string> tried;
  for (const std::string& folder : folders) {
    if (std::find(tried.begin(), tried.end(), folder) != tried.end()) continue;
    tried.push_back(folder);
    const std::string path = folder == "/" ? "/summary.json" : folder + "/summary.json";
    const auto content = read_bounded_file(path, antigravity_summary_limit);
    if (!content) continue;
    // A summary that names no model does not end the search; the next folder is still tried.
    if (auto model = summary_model(*content)) return model;
  }
  return std::nullopt;
}

}  // namespace tamboa::live
