/*
 * Finds the hook program and builds the command text that an agent's hooks run. hook_command takes
 * the hook beside the running program, tries the forms special to a kind, then an unquoted path,
 * then a per-user copy, and last a quoted path. place_hook_program makes that copy ahead of time
 * under the same path test, and command_program reads a finished command back into its program.
 * Apart from this, hook_exe_for_claude uses replace_file_name to change program names inside an
 * existing agent file.
 */
#include "adapters/installers/hook_program.hpp"

#include <cstdlib>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/claude_version.hpp"
#include "adapters/installers/command_words.hpp"
#include "platform/text.hpp"
#include "platform/child_process.hpp"
#include "platform/places.hpp"
#include "platform/posix_io.hpp"
#include "platform/process.hpp"
#include "platform/replace_file.hpp"

namespace tamboa::hookbin {
namespace {

namespace fs = std::filesystem;
using installers::Answer;

// The desktop program's file names an agent file may run it by; the
// Windows spellings stay recognised.
constexpr std::array<std::string_view, 3> desktop_names = {"tam-boa-desktop.exe", "tam-bo~1.exe", "tam-boa-desktop"};
// 256 times 1,048,576 bytes, or 268,435,456; both sides of the copy comparison are read with this
// limit.
constexpr std::size_t program_limit = 256u << 20;

// A path given in the options wins; otherwise the image of this process is asked for, and there
// may be no answer.
std::optional<fs::path> executable(const HookProgramOptions& options) {
  if (options.executable) return options.executable;
  if (auto image = platform::image_path(platform::current_process())) return fs::path(*image);
  return std::nullopt;
}

std::optional<std::string> version_of(const HookProgramOptions& options) {
  return options.claude_version ? options.claude_version() : install::claude_version();
}

bool usable(std::string_view candidate) { return !candidate.empty() && plain_path(candidate); }

// A double-quoted path stays one word for the split form only when the
// shell would not read anything in it.
bool double_quotable(std::string_view path) {
  // These four characters keep their meaning inside double quotes. A path such as /opt/Tam Boa/x
  // passes, /opt/$x/y does not.
  return !text::is_blank(path) && path.find_first_of("\"\\$`") == std::string_view::npos;
}

// An index at or past the end answers false, so callers may ask about the character after a match
// that ends the text.
bool ascii_alnum_at(std::string_view s, std::size_t i) { return i < s.size() && text::is_ascii_alnum(s[i]); }

// The rest of the path word from `at` reaches a separator: the name there
// is a folder's.
bool names_folder(std::string_view s, std::size_t at) {
  // After a match in "tam-boa-desktop.d/x" the scan steps over ".d" and meets the slash: a folder.
  // In "tam-boa-desktop -e" it stops at the space: a file name.
  while (at < s.size() && (text::is_ascii_alnum(s[at]) || s[at] == '.' || s[at] == '-' || s[at] == '_' ||
                           s[at] == '~' || s[at] == '+')) {
    ++at;
  }
  return at < s.size() && (s[at] == '/' || s[at] == '\\');
}

}  // namespace

std::string short_path(const fs::path& path) { return path.string(); }

std::optional<fs::path> installed_hook_path() {
  if (const char* set = std::getenv("TAM_BOA_HOOK_BIN"); set != nullptr && *set != '\0') return fs::path(set);
  const auto base = platform::data_base();
  if (!base) return std::nullopt;
  return *base / "TamBoa" / "bin" / hook_file_name;
}

void copy_if_changed(const fs::path& source, const fs::path& target) {
  const auto from = platform::read_regular_file(source.string(), {.limit = program_limit, .follow_link = true});
  if (from.error != 0) return;
  const auto to = platform::read_regular_file(target.string(), {.limit = program_limit, .follow_link = true});
  // Equal bytes end it here, so a repeated call does not replace the file again.
  if (to.error == 0 && to.bytes == from.bytes) return;
  platform::ReplaceOptions options;
  options.new_file_mode = 0755;
  options.required_bits = 0755;
  // Replaced by rename, so an agent running the old copy keeps running it.
  platform::replace_file(target.string(), from.bytes, options);
}

bool plain_path(std::string_view path) {
  if (path.empty()) return false;
  for (const char c : path) {
    // Spaces, quotes, "~" and every non-ASCII byte fall outside this set and make the path unfit
    // to stand unquoted.
    if (!(text::is_ascii_alnum(c) || c == '.' || c == '_' || c == '/' || c == '+' || c == '-')) return false;
  }
  return true;
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped apostrophe and opens them again: it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string command_program(std::string_view command) {
  // The builder's quoting; a bare program (Grok's form) has no words after it.
  if (auto split = install::split_quoted_program(command)) return split->program;
  return std::string(profile::command_executable(text::trim(command)));
}

bool command_program_runs(std::string_view command) {
  const std::string program = command_program(command);
  return !program.empty() && platform::executable_file(program);
}

Answer<std::string> command_from_paths(std::string_view agent_word, const std::array<std::string, 4>& candidates) {
  for (const auto& candidate : candidates) {
    // An empty candidate is not usable, so callers can fill unused places with empty strings.
    if (usable(candidate)) return Answer<std::string>(candidate + " -e " + std::string(agent_word));
  }
  return Answer<std::string>(std::unexpect, std::string(no_usable_path));
}

// The order of the branches matters: the Claude and Grok forms must be settled before the general
// ones, and the copy is touched only when neither direct path is plain.
Answer<std::string> hook_command(AgentKind kind, const HookProgramOptions& options) {
  using R = Answer<std::string>;
  const auto exe = executable(options);
  if (!exe || exe->empty()) return R(std::unexpect, std::string(no_usable_path));
  const fs::path hook = exe->parent_path() / hook_file_name;
  const std::string long_path = hook.string();
  const std::string short_form = short_path(hook);
  const std::string word(profile::agent_word(kind));
  if (profile::is_claude_family(kind)) {
    const auto version = version_of(options);
    // With an unknown or older version, or a path that double quotes cannot protect, the Claude
    // family goes on to the general forms below.
    if (version && install::takes_quoted_claude_form(*version) && double_quotable(long_path)) {
      return R("\"" + long_path + "\" -e claude");
    }
  }
  if (kind == AgentKind::grok && !text::is_blank(long_path)) {
    const std::string_view trimmed = text::trim(short_form);
    // The bare form carries no agent word; only the quoted fallback below adds "-e grok".
    if (!trimmed.empty() && !trimmed.starts_with('~') && plain_path(trimmed)) return R(short_form);
    return R(shell_quote(long_path) + " -e grok");
  }
  if (usable(short_form) || usable(long_path)) return command_from_paths(word, {short_form, long_path, "", ""});
  std::string copy_long, copy_short;
  if (const auto copy = installed_hook_path()) {
    copy_if_changed(hook, *copy);
    std::error_code ec;
    // copy_if_changed reports nothing, so existence is checked here. A copy left from an earlier
    // run counts too, even when this refresh did not succeed.
    if (fs::exists(*copy, ec)) {
      copy_long = copy->string();
      if (copy_long.find(' ') != std::string::npos) copy_short = short_path(*copy);
    }
  }
  if (auto plain = command_from_paths(word, {short_form, long_path, copy_short, copy_long})) return plain;
  // No plain form: the program-folder hook, quoted for the shell the agent
  // hands the command to.
  if (!long_path.empty()) return R(shell_quote(long_path) + " -e " + word);
  return R(std::unexpect, std::string(no_usable_path));
}

void place_hook_program(const HookProgramOptions& options) {
  const auto exe = executable(options);
  if (!exe || exe->empty()) return;
  const fs::path hook = exe->parent_path() / hook_file_name;
  // The same test as in hook_command: where a direct path is plain, no copy is needed.
  if (usable(short_path(hook)) || usable(hook.string())) return;
  if (const auto copy = installed_hook_path()) copy_if_changed(hook, *copy);
}

std::string replace_file_name(std::string_view text, std::string_view name, std::string_view replacement) {
  // An empty name would match at every position without moving on, and the loop below would not
  // end.
  if (name.empty()) return std::string(text);
  // The search runs on lowered copies while the output is cut from the original, so positions must
  // agree in both; lowering ASCII letters keeps each byte in its place.
  const std::string lower = text::ascii_lower(text);
  const std::string wanted = text::ascii_lower(name);
  std::string out;
  std::size_t done = 0;
  // Example: in "a/tam-boa-desktop -e x" the match runs from 2 to 17. "a/" and the replacement are
  // appended, done becomes 17, and the tail " -e x" follows after the loop.
  for (auto at = lower.find(wanted); at != std::string::npos; at = lower.find(wanted, at)) {
    const std::size_t end = at + wanted.size();
    const bool inside_word =
        (at > 0 && ascii_alnum_at(lower, at - 1)) || ascii_alnum_at(lower, end) || names_folder(lower, end);
    const bool already = name.size() == replacement.size() &&
                         text::ascii_lower(text.substr(at, name.size())) == text::ascii_lower(replacement);
    if (!inside_word && !already) {
      out.append(text.substr(done, at - done));
      out.append(replacement);
      done = end;
    }
    // Moves on after a skipped match as well; done stays behind then, so the skipped text is
    // copied with the next piece.
    at = end;
  }
  out.append(text.substr(done));
  return out;
}

bool hook_exe_for_claude(const fs::path& file, std::string_view command, const fs::path& config_dir) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return false;
  const std::string text = profile::agent_file_text(file);
  std::string_view exe = profile::command_executable(command);
  const auto slash = exe.find_last_of("/\\");
  // The cut can leave a closing quote on the name, which the loops below take off.
  std::string_view name = slash == std::string_view::npos ? exe : exe.substr(slash + 1);
  while (!name.empty() && (name.front() == '"' || name.front() == '\'')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.remove_suffix(1);
  // Written with the full namespace because the local string named text hides it.
  const std::string lower_name = tamboa::text::ascii_lower(name);
  if (name.empty()) return false;
  for (const auto desktop : desktop_names) {
    // A command that itself runs the desktop program offers no hook name to put in, so the file is
    // left alone.
    if (lower_name == desktop) return false;
  }
  std::string renamed = text;
  // Each pass works on the result of the one before, so a file with several spellings ends up with
  // the one name.
  for (const auto desktop : desktop_names) renamed = replace_file_name(renamed, desktop, name);
  if (renamed == text) return false;
  // The call answers with a failure or with nothing, hence the negation: no failure means yes.
  return !backup::backup_existing(config_dir, file, renamed);
}

}  // namespace tamboa::hookbin
