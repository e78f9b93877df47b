#include "adapters/installers/hook_contract.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_match.hpp"
#include "platform/text.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::contract {
namespace {

constexpr std::string_view old_name = "tamboa-hook";
constexpr std::array<std::string_view, 3> compact_forms = {"-e,", "tam_boa_hook:", "tam_boa_hook="};

bool word_char(char c) { return text::is_ascii_alnum(c) || c == '-' || c == '_'; }

bool word_end(std::string_view s, std::size_t at) { return at >= s.size() || !word_char(s[at]); }

// Every occurrence, left to right, until one is followed by a word end.
bool find_with_word_end(std::string_view s, std::string_view what) {
  for (auto at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) {
    if (word_end(s, at + what.size())) return true;
  }
  return false;
}

std::string compact(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '"' && c != '\'' && c != '\\') out += c;
  }
  return out;
}

std::string path_key(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  return text::ascii_lower(out);
}

// Both arguments in lower case.
bool selects_hook_mode(std::string_view lower, std::string_view agent) {
  if (find_with_word_end(lower, "-e " + std::string(agent))) return true;
  // The argument vector of a Cline shell script, each word quoted for sh.
  if (find_with_word_end(lower, "'-e' '" + std::string(agent))) return true;
  const std::string packed = compact(lower);
  return std::any_of(compact_forms.begin(), compact_forms.end(), [&](std::string_view form) {
    return find_with_word_end(packed, std::string(form) + std::string(agent));
  });
}

bool path_form(std::string_view text, std::string_view agent) {
  const std::string lower = text::ascii_lower(text);
  return hook_match::names_program_file(lower) && selects_hook_mode(lower, text::ascii_lower(agent));
}

}  // namespace

bool command_matches(std::string_view text, std::string_view agent) {
  if (agent.empty()) return false;
  if (text.find(old_name) != std::string_view::npos) {
    if (text.find("hookArg = \"" + std::string(agent) + "\"") != std::string_view::npos) return true;
    for (auto at = text.find(old_name); at != std::string_view::npos; at = text.find(old_name, at + 1)) {
      std::string_view rest = text.substr(at + old_name.size());
      if (rest.starts_with("-console")) rest.remove_prefix(8);
      if (rest.starts_with(".exe")) rest.remove_prefix(4);
      const auto word = rest.find_first_not_of(" \t\r\n\"'\\");
      if (word == std::string_view::npos) continue;
      rest.remove_prefix(word);
      if (rest.starts_with(agent) && word_end(rest, agent.size())) return true;
    }
  }
  return path_form(text, agent);
}

bool find_hook_command(std::string_view text, std::string_view agent, std::string_view expected) {
  if (!command_matches(text, agent)) return false;
  const std::string_view exe = profile::command_executable(expected);
  if (!exe.empty()) {
    const std::string key = path_key(text);
    const std::string lower_exe = text::ascii_lower(exe);
    if (lower_exe != "tamboa-hook.exe" && lower_exe != "tamboa-hook") {
      if (key.find(path_key(exe)) != std::string::npos) return true;
    } else {
      // An old copy called by its full path: a drive path, or a folder
      // separator right before the old name.
      const bool full_path = (key.find(":\\") != std::string::npos && key.find(old_name) != std::string::npos) ||
                             key.find("\\" + std::string(old_name)) != std::string::npos;
      if (!full_path) return true;
    }
  }
  return path_form(text, agent);
}

}  // namespace tamboa::contract

namespace tamboa::connect {

FailClosedCheck has_fail_closed(const std::filesystem::path& file, std::string_view agent) {
  const auto read = platform::read_regular_file(file.string(), {.limit = 16u << 20, .follow_link = true});
  if (read.error != 0) return {};
  const std::string content = text::valid_utf8(read.bytes);
  if (!contract::command_matches(content, agent)) return {};
  const bool cursor_file = std::any_of(file.begin(), file.end(), [](const auto& part) { return part == ".cursor"; });
  if (!cursor_file) return {true, true};
  const bool set = content.find("\"failClosed\": true") != std::string::npos ||
                   content.find("\"failClosed\":true") != std::string::npos;
  return {true, set};
}

}  // namespace tamboa::connect
