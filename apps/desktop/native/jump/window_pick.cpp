/*
 * Chooses the window that most likely shows a session and names its program for the answer.
 * candidates turns the listed windows into titles with program names and drops this program's own;
 * pick_window scores each through window_score and returns the index of the best, and host_name
 * gives the readable name. Program names are compared in lower case throughout, so both tables
 * have to be written that way.
 */
#include "desktop/native/jump/window_pick.hpp"

#include <algorithm>

#include "adapters/capabilities/capability.hpp"
#include "desktop/native/jump/terminal_entry.hpp"
#include "platform/process.hpp"
#include "platform/process_scan.hpp"
#include "platform/text.hpp"

namespace tamboa::jump {
namespace {

// A window of one of these programs may score by its title; others score only when they are the
// agent's own. A name added here needs a row in host_rows as well, or the answer shows it in its
// plain form.
constexpr std::string_view terminal_names[] = {
    "wt", "code", "idea", "kitty", "rider", "clion", "iterm2", "cursor", "idea64", "goland",
    "wezterm", "konsole", "pycharm", "rider64", "clion64", "terminal", "windsurf", "webstorm",
    "goland64", "studio64", "alacritty", "pycharm64", "rustrover", "webstorm64", "openconsole",
    "wezterm-gui", "rustrover64", "gnome-terminal", "windowsterminal", "gnome-terminal-server",
};

struct HostRow {
  std::string_view e;
  std::string_view host;
};

constexpr HostRow host_rows[] = {
    {"wt", "Windows Terminal"}, {"openconsole", "Windows Terminal"}, {"windowsterminal", "Windows Terminal"},
    {"wezterm", "WezTerm"}, {"wezterm-gui", "WezTerm"}, {"kitty", "Kitty"}, {"alacritty", "Alacritty"},
    {"konsole", "Konsole"}, {"gnome-terminal", "GNOME Terminal"}, {"gnome-terminal-server", "GNOME Terminal"},
    {"terminal", "Terminal"}, {"iterm2", "iTerm2"}, {"code", "VS Code"}, {"cursor", "Cursor"},
    {"windsurf", "Windsurf"}, {"idea", "JetBrains"}, {"idea64", "JetBrains"}, {"pycharm", "JetBrains"},
    {"pycharm64", "JetBrains"}, {"webstorm", "JetBrains"}, {"webstorm64", "JetBrains"}, {"goland", "JetBrains"},
    {"goland64", "JetBrains"}, {"rider", "JetBrains"}, {"rider64", "JetBrains"}, {"clion", "JetBrains"},
    {"clion64", "JetBrains"}, {"rustrover", "JetBrains"}, {"rustrover64", "JetBrains"}, {"studio64", "JetBrains"},
    {"antigravity", "Antigravity"}, {"antigravity ide", "Antigravity"}, {"agy", "Antigravity"},
    {"codex", "Codex"}, {"cline", "Cline"}, {"devin", "Devin"}, {"devin-desktop", "Devin"},
    {"claude", "Claude"}, {"gemini", "Gemini"}, {"grok", "Grok"}, {"copilot", "Copilot"},
    {"opencode", "OpenCode"}, {"kilo", "Kilo"},
};

bool is_terminal(std::string_view e) {
  return std::find(std::begin(terminal_names), std::end(terminal_names), e) != std::end(terminal_names);
}

std::vector<std::string> markers_of(std::string_view agent) {
  const std::string key = agent_key_of(agent);
  // An agent without a known key is looked up by its text as given.
  return capabilities::agent_markers(key.empty() ? agent : key);
}

// The ASCII letter-and-digit runs of a title, lower-cased.
bool has_word(std::string_view title, const std::string& word) {
  std::string run;
  // Runs one step past the end so that a word closing the title is compared too. The word has to
  // be a single run: "my-app" never matches, as the title yields "my" and "app".
  for (std::size_t i = 0; i <= title.size(); ++i) {
    if (i < title.size() && text::is_ascii_alnum(title[i])) {
      run.push_back(text::ascii_lower(title[i]));
      continue;
    }
    if (run == word) return true;
    run.clear();
  }
  return false;
}

}  // namespace

bool contains_ascii_nocase(std::string_view haystack, std::string_view needle) {
  return text::ascii_lower(haystack).find(text::ascii_lower(needle)) != std::string::npos;
}

std::string exe_of_process(std::int64_t pid) {
  // An unknown process or an unreadable path gives an empty name, which window_score rates 0.
  if (pid <= 0) return {};
  const auto image = platform::image_path(pid);
  if (!image) return {};
  const auto slash = image->rfind('/');
  return platform::process_stem(slash == std::string::npos ? *image : image->substr(slash + 1));
}

std::vector<WindowCandidate> candidates(const std::vector<shell::TopWindow>& windows, const ExeOf& exe_of) {
  std::vector<WindowCandidate> out;
  for (const auto& w : windows) {
    const std::string title(text::trim(text::valid_utf8(w.title)));
    if (title.empty()) continue;
    std::string exe = exe_of ? exe_of(w.pid) : std::string();
    const std::string name = text::ascii_lower(exe);
    // The longer titles are matched with their capitals, so another program's "tam boa settings"
    // is kept.
    if (name == "tam-boa-desktop" || name == "tam-boa-desktop-ui" || text::ascii_lower(title) == "tam boa" ||
        title.starts_with("Tam Boa ")) {
      continue;
    }
    out.push_back({title, std::move(exe), w.id});
  }
  return out;
}

int window_score(const JumpRequest& request, const WindowCandidate& candidate) {
  const std::string e = text::ascii_lower(candidate.exe);
  const auto markers = markers_of(request.agent);
  // The test for an empty name keeps an unreadable program from ever counting as the agent's own.
  const bool own = !e.empty() && std::find(markers.begin(), markers.end(), e) != markers.end();
  if (!own && !is_terminal(e)) return 0;
  int score = 0;
  const std::string_view title = text::trim(request.title);
  // The minimum lengths keep short, common texts from matching by chance, and also empty ones,
  // which would be found in every title.
  if (text::char_count(title) >= 12 && contains_ascii_nocase(candidate.title, title)) score = 80;
  const std::string_view project = text::trim(request.project);
  if (text::char_count(project) >= 6 && has_word(candidate.title, text::ascii_lower(project))) score += 40;
  const std::string_view agent = text::trim(request.agent);
  if (text::char_count(agent) >= 4 && contains_ascii_nocase(candidate.title, agent)) score += 25;
  if (own) score += 50;
  return score;
}

std::optional<std::size_t> pick_window(const JumpRequest& request, const std::vector<WindowCandidate>& candidates) {
  std::optional<std::size_t> best;
  int best_score = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const int score = window_score(request, candidates[i]);
    // Strictly greater: a score of 0 is never picked, and on a tie the earlier window stays.
    if (score > best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

std::string host_name(std::string_view exe) {
  const std::string e = text::ascii_lower(exe);
  for (const auto& row : host_rows) {
    if (row.e == e) return std::string(row.host);
  }
  // The name goes into the answer, so only short, plain ones are shown: "MyAgent" becomes
  // "myagent", while "agent.v2" becomes "that window".
  const bool plain = !e.empty() && e.size() <= 32 && std::all_of(e.begin(), e.end(), [](char c) {
    return text::is_ascii_alnum(c) || c == '-' || c == '_';
  });
  return plain ? e : "that window";
}

}  // namespace tamboa::jump
