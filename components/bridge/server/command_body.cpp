/*
 * Turns the posted text into a CommandBody or the first reason to refuse it. The text is parsed
 * once as sent and, if that fails, once more after repair, with KeyWatch following the parser to
 * catch what the finished value no longer shows. Repeated keys are refused before a field is read.
 * After that the object and the array form are read separately, but share the checks for the agent
 * and the flags.
 */
#include "bridge/server/command_body.hpp"

#include <array>
#include <optional>
#include <utility>

namespace tamboa::server {
namespace {

using json_text::Json;

// Thrown from the parser callback to stop at once. It is no Json::exception, so parse_watching can
// tell it from a syntax error and does not try the repaired text.
struct TooDeep {};

// The keys of the two records, watched while parsing: the parsed object
// keeps only one value per key, so a repeat is seen only here.
struct KeyWatch {
  // Holds the first repeated key; later repeats do not replace it.
  std::optional<std::string> duplicate;
  // Indexed as the names in operator(): 0 agent, 1 payload, 2 caller_env. In env_seen 0 is
  // claude_project_dir and 1 is vscode_pid.
  std::array<bool, 3> body_seen{};
  std::array<bool, 2> env_seen{};
  bool top_is_array = false;
  std::string top_key;          // the body member being read
  std::size_t top_elements = 0;  // array form: elements finished
  bool in_env = false;          // inside the caller_env object

  void note(std::array<bool, 3>& seen, std::size_t i, std::string_view key) {
    if (seen[i] && !duplicate) duplicate = std::string(key);
    seen[i] = true;
  }
  void note_env(std::size_t i, std::string_view key) {
    if (env_seen[i] && !duplicate) duplicate = std::string(key);
    env_seen[i] = true;
  }

  // The parser reports the top value's start at depth 0, its members at depth 1 and the keys
  // inside a member object at depth 2. The tests below rely on that numbering.
  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    if (depth >= json_text::max_depth) throw TooDeep{};
    using E = Json::parse_event_t;
    if (depth == 0 && event == E::array_start) top_is_array = true;
    if (depth == 1 && event == E::key && parsed.is_string()) {
      top_key = parsed.get<std::string>();
      constexpr std::string_view names[] = {"agent", "payload", "caller_env"};
      for (std::size_t i = 0; i < 3; ++i) {
        // Other names set no mark, so an unknown member may be repeated without a refusal.
        if (top_key == names[i]) note(body_seen, i, top_key);
      }
    }
    if (depth == 1 && event == E::object_start) {
      // In the array form the environment is the third element. With ["codex", {}, {"vscode_pid":
      // true}] two elements are finished when the last object starts, so its keys are watched.
      in_env = top_is_array ? top_elements == 2 : top_key == "caller_env";
    }
    // An element counts once it is finished: a plain value at once, an object or array at its end.
    // Nested values have a greater depth and do not count.
    if (depth == 1 && top_is_array && (event == E::value || event == E::object_end || event == E::array_end)) {
      ++top_elements;
      in_env = false;
    }
    if (depth == 1 && !top_is_array && event == E::object_end) in_env = false;
    // The same key names inside the payload are the agent's own and are not watched.
    if (depth == 2 && in_env && event == E::key && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (key == "claude_project_dir") note_env(0, key);
      if (key == "vscode_pid") note_env(1, key);
    }
    // True keeps the value; false would make the parser discard it.
    return true;
  }
};

std::optional<Json> parse_watching(std::string_view text, KeyWatch& watch) {
  // Refused before parsing, because the parser would skip a leading byte order mark and take a NUL
  // as the end of the input.
  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  for (const bool repaired : {false, true}) {
    // Starts afresh for each pass; otherwise keys seen in a failed first pass would look like
    // duplicates in the second.
    watch = KeyWatch{};
    try {
      const Json::parser_callback_t callback = [&watch](int depth, Json::parse_event_t event, Json& parsed) {
        return watch(depth, event, parsed);
      };
      return repaired ? Json::parse(json_text::repaired(text), callback) : Json::parse(text, callback);
    } catch (const TooDeep&) {
      return std::nullopt;
    } catch (const Json::exception&) {
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_flag(const Json& value, bool& flag, std::string_view name) {
  // Nothing is converted: 1 and "true" are refused, and the flag keeps its value.
  if (!value.is_boolean()) return "invalid type for `" + std::string(name) + "`, expected a boolean";
  flag = value.get<bool>();
  return std::nullopt;
}

std::optional<std::string> read_env(const Json& value, HookEnvBody& env) {
  // A missing flag stays false. A caller_env that is there but null is neither object nor array,
  // so it is refused, while an absent one is fine.
  if (value.is_object()) {
    if (const auto it = value.find("claude_project_dir"); it != value.end()) {
      if (auto bad = read_flag(*it, env.claude_project_dir, "claude_project_dir")) return bad;
    }
    if (const auto it = value.find("vscode_pid"); it != value.end()) {
      if (auto bad = read_flag(*it, env.vscode_pid, "vscode_pid")) return bad;
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    if (value.size() > 2) return std::string("invalid length, expected at most 2 elements");
    // Elements may be left off at the end: [true] sets claude_project_dir and leaves vscode_pid
    // false.
    if (value.size() > 0) {
      if (auto bad = read_flag(value[0], env.claude_project_dir, "claude_project_dir")) return bad;
    }
    if (value.size() > 1) {
      if (auto bad = read_flag(value[1], env.vscode_pid, "vscode_pid")) return bad;
    }
    return std::nullopt;
  }
  return std::string("invalid type for `caller_env`, expected an object");
}

std::optional<std::string> read_agent(const Json& value, std::string& agent) {
  if (!value.is_string()) return std::string("invalid type for `agent`, expected a string");
  agent = value.get<std::string>();
  return std::nullopt;
}

}  // namespace

std::variant<CommandBody, BodyError> parse_command_body(std::string_view body) {
  KeyWatch watch;
  // Not const: the payload is moved out of it, not copied.
  auto value = parse_watching(body, watch);
  if (!value) return BodyError{"not a JSON value"};
  // Comes before the field checks, so a repeated key is the error reported even when a field is
  // wrong too.
  if (watch.duplicate) return BodyError{"duplicate field `" + *watch.duplicate + "`"};
  CommandBody parsed;
  if (value->is_object()) {
    const auto agent = value->find("agent");
    if (agent == value->end()) return BodyError{"missing field `agent`"};
    if (auto bad = read_agent(*agent, parsed.agent)) return BodyError{*bad};
    if (const auto payload = value->find("payload"); payload != value->end()) parsed.payload = std::move(*payload);
    if (const auto env = value->find("caller_env"); env != value->end()) {
      if (auto bad = read_env(*env, parsed.caller_env)) return BodyError{*bad};
    }
    return parsed;
  }
  if (value->is_array()) {
    // The agent is the only element that must be there: ["codex"] is a whole body, with a null
    // payload and both flags false.
    if (value->empty()) return BodyError{"invalid length 0, expected the field `agent`"};
    if (value->size() > 3) return BodyError{"invalid length, expected at most 3 elements"};
    if (auto bad = read_agent((*value)[0], parsed.agent)) return BodyError{*bad};
    if (value->size() > 1) parsed.payload = std::move((*value)[1]);
    if (value->size() > 2) {
      if (auto bad = read_env((*value)[2], parsed.caller_env)) return BodyError{*bad};
    }
    return parsed;
  }
  return BodyError{"invalid type, expected a command body"};
}

}  // namespace tamboa::server
