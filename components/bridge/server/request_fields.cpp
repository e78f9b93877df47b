/*
 * Reads an agent's JSON payload into plain values by trying several spellings of a key, and
 * answers a missing or mistyped member with a default or an empty optional. Tool facts are looked
 * up in the payload first and then in its nested input objects, while the folder and version
 * lookups stay at the top level. For opencode and kilo, payload_with_tool_name has to run before
 * payload_tool_command, which knows neither `action` nor `permission`. The functions share no
 * state.
 */
#include "bridge/server/request_fields.hpp"

#include <nlohmann/json.hpp>

#include "adapters/command/payload_walk.hpp"
#include "adapters/live/payload_fields.hpp"
#include "platform/text.hpp"
#include "bridge/server/request_gate.hpp"

namespace tamboa::server {
namespace {

using Json = json_text::Json;

constexpr std::size_t max_options = 9;

// The member as trimmed text; none when it is not a text or is blank.
std::optional<std::string> trimmed_text(const Json& object, std::string_view key) {
  return live::first_field(object, {key});
}

// Entries that are not objects or have no usable label are skipped and do not count towards the
// limit: one blank label followed by ten good ones gives the first nine good ones.
std::vector<CardOption> options_of(const Json& question) {
  std::vector<CardOption> out;
  const Json* options = live::member(question, "options");
  if (options == nullptr || !options->is_array()) return out;
  for (const auto& option : *options) {
    if (out.size() == max_options) break;
    if (!option.is_object()) continue;
    const auto label = trimmed_text(option, "label");
    if (!label) continue;
    out.push_back({*label, trimmed_text(option, "description").value_or("")});
  }
  return out;
}

// The text is taken or refused whole, never cleaned: "1.2.0-beta" passes, "1.2 beta" fails on its
// blank.
bool version_text(const std::string& s) {
  if (s.empty() || s.size() > 32) return false;
  for (const char c : s) {
    if (!(text::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_')) return false;
  }
  return true;
}

}  // namespace

// An existing tool_name or toolName wins whatever its type, since only the key's presence is
// tested. For opencode, {"action":" bash "} comes back with tool_name "bash" added and `action`
// left as it was.
Json payload_with_tool_name(CommandAgent agent, const Json& payload) {
  if (!payload.is_object() || payload.contains("tool_name") || payload.contains("toolName")) return payload;
  const char* source = agent == CommandAgent::opencode ? "action" : agent == CommandAgent::kilo ? "permission" : nullptr;
  if (source == nullptr) return payload;
  const auto word = trimmed_text(payload, source);
  if (!word) return payload;
  Json copy = payload;
  copy["tool_name"] = *word;
  return copy;
}

// Nothing is trimmed here, so a text of one blank counts as found. An empty or non-text member
// does not end the search: {"cwd":"","workingDirectory":"/w"} gives "/w" when both keys are asked
// for.
std::optional<std::string> json_key_lookup(const Json& value, std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return std::nullopt;
  for (const auto key : keys) {
    const Json* v = live::member(value, key);
    if (v != nullptr && v->is_string() && !v->get_ref<const std::string&>().empty()) {
      return v->get<std::string>();
    }
  }
  return std::nullopt;
}

// Key order counts only within one object: a `path` in the payload itself beats a `command` in
// `tool_input`. A container that is not an object, or holds none of the keys, is passed over for
// the next.
std::optional<std::string> payload_fields(const Json& payload, std::initializer_list<std::string_view> keys) {
  if (!payload.is_object()) return std::nullopt;
  if (auto found = json_key_lookup(payload, keys)) return found;
  for (const char* container : {"tool_input", "toolInput", "input"}) {
    const Json* inner = live::member(payload, container);
    if (inner == nullptr) continue;
    if (auto found = json_key_lookup(*inner, keys)) return found;
  }
  return std::nullopt;
}

ToolCommand payload_tool_command(const Json& payload) {
  ToolCommand facts;
  if (auto name = command::first_field(payload, {"tool_name", "toolName", "name"})) facts.tool_name = *name;
  // Within one object a command is preferred to a file path, so a payload with both has the
  // command as its target.
  facts.target = payload_fields(payload, {"command", "CommandLine", "file_path", "filePath", "path",
                                          "target_file", "targetFile"})
                     .value_or("");
  facts.working_folder = payload_fields(payload, {"cwd", "working_directory", "workingDirectory"});
  return facts;
}

std::string payload_cwd(const Json& payload) {
  const std::string cwd = path_key(live::first_field(payload, {"cwd", "working_directory", "workingDirectory"}).value_or(""));
  const Json* roots = live::member(payload, "workspace_roots");
  // The second spelling is tried only when the first finds nothing; a `workspace_roots` that is
  // found but is no array leaves the request without roots.
  if (roots == nullptr) roots = live::member(payload, "workspaceRoots");
  std::vector<std::string> keys;
  if (roots != nullptr && roots->is_array()) {
    for (const auto& root : *roots) {
      if (!root.is_string()) continue;
      std::string key = path_key(root.get_ref<const std::string&>());
      if (!key.empty()) keys.push_back(std::move(key));
    }
  }
  if (keys.empty()) return cwd;
  // The first root in array order wins, not the deepest: with roots "/a" and "/a/b", the folder
  // "/a/b/c" gives "/a". An empty working folder lies in no root and so falls through to the first
  // one.
  for (const auto& root : keys) {
    if (path_within(root, cwd)) return root;
  }
  return keys.front();
}

std::optional<QuestionInput> payload_questions(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const Json* input = nullptr;
  for (const char* key : {"tool_input", "toolInput", "toolArgs"}) {
    // The first container found settles the matter: a `tool_input` that is a plain text gives no
    // questions even if `toolArgs` holds an object with some.
    if ((input = live::member(payload, key)) != nullptr) break;
  }
  if (input == nullptr || !input->is_object()) return std::nullopt;
  const Json* questions = live::member(*input, "questions");
  if (questions == nullptr || !questions->is_array()) return std::nullopt;
  std::vector<CardQuestion> kept;
  for (const auto& q : *questions) {
    if (!q.is_object()) continue;
    const auto prompt = trimmed_text(q, "question");
    if (!prompt) continue;
    kept.push_back({*prompt, options_of(q)});
  }
  if (kept.empty()) return std::nullopt;
  QuestionInput out;
  // The first question is copied out before `kept` is moved from below. With a single question
  // `questions` stays empty, so a reader has to use these two fields.
  out.first_question = kept.front().prompt;
  out.first_options = kept.front().options;
  if (kept.size() >= 2) out.questions = std::move(kept);
  // The input is kept whole, including the questions and options that were skipped above.
  out.tool_input = *input;
  return out;
}

std::string client_version(const Json& payload) {
  if (payload.is_object()) {
    for (const char* key : {"cli_version", "agent_version", "client_version"}) {
      const Json* v = live::member(payload, key);
      // A value that fails the check does not end the search; the next key still gets its turn.
      if (v != nullptr && v->is_string() && version_text(v->get_ref<const std::string&>())) return v->get<std::string>();
    }
  }
  return "unknown";
}

}  // namespace tamboa::server
