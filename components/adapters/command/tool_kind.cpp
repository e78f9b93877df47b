/*
 * Sorts a tool call into one ToolKind and, separately, decides whether the paths in its target
 * stay under the project folder. tool_kind joins the two answers, and neither depends on the
 * other. The kind comes from the tool name as reduced by tool_key and from the lower-cased target;
 * the tests run from the prompt tools down to the file tools and the first hit wins. The folder
 * answer splits the target into tokens and turns false at the first one that fails. No state is
 * kept between calls and no path is looked up on disk.
 */
#include "adapters/command/tool_kind.hpp"

#include <algorithm>
#include <vector>

#include "adapters/live/prompt_tools.hpp"
#include "platform/text.hpp"

namespace tamboa::command {
namespace {

// The key must be spelled as tool_key leaves a name, lower-case letters and digits only; a row
// "read_file" could never match.
struct KeyRow {
  std::string_view key;
  ToolKind kind;
};

struct PromptKindRow {
  live::PromptTool tool;
  ToolKind kind;
};

// Tools that are what they are whatever their target.
constexpr PromptKindRow prompt_kinds[] = {
    {live::PromptTool::plan, ToolKind::plan},
    {live::PromptTool::exit_plan_mode, ToolKind::plan},
    {live::PromptTool::question, ToolKind::question},
    {live::PromptTool::ask_user, ToolKind::question},
    {live::PromptTool::ask_user_question, ToolKind::question},
};

// A tool without a row gives nothing, and the call goes on to the tests on its target.
std::optional<ToolKind> prompt_kind(std::string_view key) {
  const auto tool = live::prompt_tool(key);
  for (const auto& row : prompt_kinds) {
    if (tool == row.tool) return row.kind;
  }
  return std::nullopt;
}

// Plain substrings; the single blank is meant literally.
constexpr std::string_view install_texts[] = {
    "npm install",  "pnpm install",  "pnpm add",       "yarn add",
    "pip install",  "pip3 install",  "cargo install",  "winget install",
    "brew install", "apt install",   "apt-get install",
};

// Tool names are compared whole with the key, the texts match anywhere in the target, and the
// words go through text::has_ascii_word. All entries must be lower-case, because the target is
// lower-cased before the tests.
constexpr std::string_view network_tools[] = {"webfetch", "websearch"};
constexpr std::string_view network_texts[] = {"invoke-webrequest", "invoke-restmethod"};
constexpr std::string_view network_words[] = {"curl", "wget"};

// Looked up after the target had its say.
constexpr KeyRow file_tools[] = {
    {"read", ToolKind::read_only},        {"grep", ToolKind::read_only},
    {"glob", ToolKind::read_only},        {"ls", ToolKind::read_only},
    {"listdir", ToolKind::read_only},     {"readfile", ToolKind::read_only},
    {"edit", ToolKind::edit},             {"write", ToolKind::edit},
    {"multiedit", ToolKind::edit},        {"notebookedit", ToolKind::edit},
    {"applypatch", ToolKind::edit},       {"strreplace", ToolKind::edit},
    {"searchreplace", ToolKind::edit},
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

template <typename Rows>
std::optional<ToolKind> find_key(const Rows& rows, std::string_view key) {
  for (const auto& row : rows) {
    if (row.key == key) return row.kind;
  }
  return std::nullopt;
}

template <typename Texts>
bool contains_any(std::string_view haystack, const Texts& needles) {
  return std::any_of(std::begin(needles), std::end(needles), [&](std::string_view n) {
    return haystack.find(n) != std::string_view::npos;
  });
}

template <typename Texts>
bool is_one_of(std::string_view s, const Texts& texts) {
  return std::find(std::begin(texts), std::end(texts), s) != std::end(texts);
}

bool has_network_word(std::string_view lower) {
  return std::any_of(std::begin(network_words), std::end(network_words),
                     [&](std::string_view word) { return text::has_ascii_word(lower, word); });
}

// Tokens at ASCII and Unicode white space, keeping the token bytes as they are.
std::vector<std::string_view> split_tokens(std::string_view s) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  std::size_t start = 0;
  while (pos < s.size()) {
    const std::size_t here = pos;
    // next_char moves pos past the character, so here is its first byte and pos the byte after it.
    // In "a  b" the second blank finds here equal to start, so no empty token is made.
    if (text::is_white_space(text::next_char(s, pos))) {
      if (here > start) tokens.push_back(s.substr(start, here - start));
      start = pos;
    }
  }
  if (s.size() > start) tokens.push_back(s.substr(start));
  return tokens;
}

// Strips the marks from the two ends only: ("/p/a"), becomes /p/a. A token made of nothing but
// marks gives an empty view, which stays_inside skips.
std::string_view strip_wrapping(std::string_view token) {
  constexpr std::string_view wrapping = "\"'(),";
  const auto first = token.find_first_not_of(wrapping);
  if (first == std::string_view::npos) return {};
  const auto last = token.find_last_not_of(wrapping);
  return token.substr(first, last - first + 1);
}

// Compares whole pieces between separators of either kind: "src\..\x" has a ".." piece, "a..b" has
// none.
bool has_parent_component(std::string_view token) {
  std::size_t start = 0;
  while (start <= token.size()) {
    auto end = token.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = token.size();
    if (token.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "$HOME", "${X}", "%USERPROFILE%", "`pwd`".
constexpr std::string_view expanded_marks = "$%`";

bool is_absolute(std::string_view token) {
  if (!token.empty() && is_separator(token[0])) return true;
  return token.size() >= 3 && is_ascii_letter(token[0]) && token[1] == ':' &&
         is_separator(token[2]);
}

// One spelling for comparing: forward slashes, ASCII lower case.
std::string path_form(std::string_view path) {
  std::string out = text::ascii_lower(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}


// The order decides mixed calls. A prompt tool keeps its kind whatever its target says; "curl x &&
// pip install y" is install, since that test comes before network; a "Read" whose target holds
// "npm install" is install too, because the file tools are looked up last.
ToolKind tool_call_kind(std::string_view tool_name, std::string_view target) {
  const std::string key = tool_key(tool_name);
  if (auto kind = prompt_kind(key)) return *kind;
  const std::string lower = text::ascii_lower(target);
  if (contains_any(lower, install_texts)) return ToolKind::install;
  if (is_one_of(key, network_tools) || contains_any(lower, network_texts) ||
      has_network_word(lower)) {
    return ToolKind::network;
  }
  if (auto kind = find_key(file_tools, key)) return *kind;
  return ToolKind::other;
}

bool stays_inside(std::string_view target, std::optional<std::string_view> project) {
  std::string root;
  if (project) {
    root = path_form(*project);
    while (!root.empty() && root.back() == '/') root.pop_back();
  }
  for (std::string_view raw : split_tokens(target)) {
    const std::string_view token = strip_wrapping(raw);
    if (token.empty()) continue;
    // A home folder, a variable, a command's output: the shell decides
    // where it points, so it is never counted as inside.
    if (token.starts_with('~') || token.find_first_of(expanded_marks) != std::string_view::npos) return false;
    // Refused even when it would resolve back inside the project.
    if (has_parent_component(token)) return false;
    // A token that is not absolute, such as src/a.cpp or a plain word, holds no ".." piece by this
    // point and does not count against the call.
    if (!is_absolute(token)) continue;
    // The root is also empty for the project "/", whose slash was stripped, so that project
    // behaves like none.
    if (root.empty()) return false;
    const std::string path = path_form(token);
    // The byte after the root must be a slash, or a sibling folder would pass. With the root
    // "c:/work/app" (11 bytes), "C:\Work\App\src" has '/' at index 11 and is inside, while
    // "c:/work/app2" has '2' there and is outside.
    const bool inside =
        path == root || (path.size() > root.size() && path.starts_with(root) &&
                         path[root.size()] == '/');
    if (!inside) return false;
  }
  return true;
}

}  // namespace

std::string tool_key(std::string_view tool_name) {
  std::string key;
  for (char c : tool_name) {
    // Bytes outside ASCII are dropped as well, so a name without ASCII letters or digits gives an
    // empty key, which equals no key in the tables here.
    if (text::is_ascii_alnum(c)) key += text::ascii_lower(c);
  }
  return key;
}

ToolClass tool_kind(std::string_view tool_name, std::string_view target,
                    std::optional<std::string_view> project) {
  return {tool_call_kind(tool_name, target), stays_inside(target, project)};
}

}  // namespace tamboa::command
