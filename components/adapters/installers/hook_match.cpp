#include "adapters/installers/hook_match.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>

#include "platform/text.hpp"

namespace tamboa::hook_match {
namespace {

// The program's file names, the short-name stem and, tested with every "/"
// turned into "\", the install folder.
constexpr std::array<std::string_view, 3> program_words = {"tam-boa-desktop", "tam-boa-hook", "tam-bo~"};
constexpr std::string_view install_folder = "\\tamboa\\bin\\";
// The name the build once gave the hook program, as the README told users
// to run it. It is also the hook-mode variable's name, so it names the
// program only as a file name: after a path separator, or followed by the
// hook-mode argument.
constexpr std::string_view old_build_name = "tam_boa_hook";
// "'-e'" is the argument as the Cline shell scripts quote it for sh.
constexpr std::array<std::string_view, 5> hook_mode_markers = {"-e ", "\"-e\"", "-e\"", "'-e'", "tam_boa_hook"};
constexpr std::array<const char*, 5> command_members = {"command", "commandWindows", "bash", "powershell",
                                                        "windows"};

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool old_request_url(const nlohmann::ordered_json& entry) {
  const auto url = entry.find("url");
  if (url == entry.end() || !url->is_string()) return false;
  const auto& u = url->get_ref<const std::string&>();
  return contains(u, "127.0.0.1") && contains(u, "/hook");
}

bool name_char(char c) { return text::is_ascii_alnum(c) || c == '_' || c == '-'; }

bool names_old_build(std::string_view lower) {
  for (auto at = lower.find(old_build_name); at != std::string_view::npos; at = lower.find(old_build_name, at + 1)) {
    std::size_t end = at + old_build_name.size();
    if ((at > 0 && name_char(lower[at - 1])) || (end < lower.size() && name_char(lower[end]))) continue;
    if (at > 0 && (lower[at - 1] == '/' || lower[at - 1] == '\\')) return true;
    if (end < lower.size() && (lower[end] == '"' || lower[end] == '\'')) ++end;
    const auto argument = lower.find_first_not_of(" \t", end);
    if (argument != end && argument != std::string_view::npos && lower.compare(argument, 2, "-e") == 0) return true;
  }
  return false;
}

bool names_program(const std::string& lower) {
  for (const auto word : program_words) {
    if (contains(lower, word)) return true;
  }
  if (names_old_build(lower)) return true;
  std::string back = lower;
  std::replace(back.begin(), back.end(), '/', '\\');
  return contains(back, install_folder);
}

}  // namespace

bool is_own_hook_command(std::string_view text) {
  if (text.empty()) return false;
  const std::string lower = text::ascii_lower(text);
  if (contains(lower, "tamboa-hook")) return true;
  if (!names_program(lower)) return false;
  for (const auto marker : hook_mode_markers) {
    if (contains(lower, marker)) return true;
  }
  return false;
}

bool names_program_file(std::string_view text) {
  if (text.empty()) return false;
  return names_program(text::ascii_lower(text));
}

bool is_own_hook_entry(const nlohmann::ordered_json& entry) {
  if (!entry.is_object()) return false;
  if (old_request_url(entry)) return true;
  const bool env_form = has_hook_env(entry);
  for (const char* member : command_members) {
    const auto it = entry.find(member);
    if (it == entry.end() || !it->is_string()) continue;
    const auto& command = it->get_ref<const std::string&>();
    // With the variable set a plain path to one of the files selects hook mode.
    if (is_own_hook_command(command) || (env_form && names_program_file(command))) return true;
  }
  return false;
}

bool is_old_request_entry(const nlohmann::ordered_json& entry) {
  if (!entry.is_object()) return false;
  if (const auto headers = entry.find("headers"); headers != entry.end() && headers->is_object()) {
    const auto marker = headers->find("X-Tam-Boa");
    if (marker != headers->end() && *marker == "claude-code") return true;
  }
  return old_request_url(entry);
}

bool has_hook_env(const nlohmann::ordered_json& entry) {
  if (!entry.is_object()) return false;
  const auto env = entry.find("env");
  if (env == entry.end() || !env->is_object()) return false;
  const auto marker = env->find("TAM_BOA_HOOK");
  return marker != env->end() && marker->is_string() && !text::is_blank(marker->get_ref<const std::string&>());
}

}  // namespace tamboa::hook_match
