/*
 * Reads the recorded terminal sessions and finds the entry a jump should use. The entries from
 * `read_term_sessions` go to `pick_entry`, which matches agents through `same_agent` and
 * `agent_key_of`; `terminal_ids` then takes the identifiers out of the chosen entry. Bad input
 * gives an empty result at each step rather than an error.
 */
#include "desktop/native/jump/terminal_entry.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "adapters/agent_vocabulary.hpp"
#include "desktop/native/hook_mode/terminal_sessions.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

namespace tamboa::jump {
namespace {

// Larger files are not what the hook program writes.
constexpr std::streamsize file_limit = 4 << 20;

std::optional<std::string> text_at(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::vector<nlohmann::json> read_term_sessions(const std::filesystem::path& folder) {
  std::ifstream in(folder / std::string(sessions_file), std::ios::binary);
  if (!in) return {};
  // Asks for one byte more than the limit, so a file of exactly 4194304 bytes is accepted while a
  // longer one shows itself by filling the extra byte.
  std::string bytes(static_cast<std::size_t>(file_limit) + 1, '\0');
  in.read(bytes.data(), file_limit + 1);
  if (in.gcount() > file_limit) return {};
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const auto parsed = json_text::parse(bytes);
  if (!parsed || !parsed->is_object()) return {};
  const auto found = parsed->find("sessions");
  if (found == parsed->end() || !found->is_array()) return {};
  return std::vector<nlohmann::json>(found->begin(), found->end());
}

// Tries three readings in turn: the normalised name as a key, then as a display name, then with
// spaces turned into dashes. The order matters, as the first hit wins.
std::string agent_key_of(std::string_view name) {
  const std::string n = normalise_id(name);
  if (const auto key = live::canonical_agent_key(n); !key.empty()) return std::string(key);
  for (const auto& row : live::agent_keys()) {
    if (!row.display_name.empty() && text::ascii_lower(row.display_name) == n) return std::string(row.key);
  }
  std::string dashed = n;
  std::replace(dashed.begin(), dashed.end(), ' ', '-');
  return std::string(live::canonical_agent_key(dashed));
}

bool same_agent(std::string_view entry_agent, std::string_view request_agent) {
  const std::string a = agent_key_of(entry_agent), b = agent_key_of(request_agent);
  // Keys decide only when both names are known. Otherwise the normalised texts must match, and an
  // empty name matches nothing, not even another empty one.
  if (!a.empty() && !b.empty()) return a == b;
  const std::string n = normalise_id(entry_agent);
  return !n.empty() && n == normalise_id(request_agent);
}

std::optional<nlohmann::json> pick_entry(const std::vector<nlohmann::json>& sessions, std::string_view agent,
                                         std::string_view session_id) {
  const nlohmann::json* newest = nullptr;
  // Walks from the back because later entries count as newer. With entries s1 and s2 of one agent,
  // asking for s1 passes s2 and returns s1; asking for an unknown id returns s2.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    const auto entry_agent = text_at(*it, "agent");
    if (!entry_agent || !same_agent(*entry_agent, agent)) continue;
    if (newest == nullptr) newest = &*it;
    // Without a session id the first match from the back is already the answer.
    if (session_id.empty()) break;
    if (text_at(*it, "sessionId") == std::string(session_id)) return *it;
  }
  if (newest == nullptr) return std::nullopt;
  return *newest;
}

// An entry without a `term` object gives identifiers that are all none.
TerminalIds terminal_ids(const nlohmann::json& entry) {
  TerminalIds ids;
  if (!entry.is_object()) return ids;
  const auto term = entry.find("term");
  if (term == entry.end() || !term->is_object()) return ids;
  ids.tmux_pane = text_at(*term, "TMUX_PANE");
  ids.wezterm_pane = text_at(*term, "WEZTERM_PANE");
  ids.kitty_window_id = text_at(*term, "KITTY_WINDOW_ID");
  ids.kitty_listen_on = text_at(*term, "KITTY_LISTEN_ON");
  ids.zellij_pane_id = text_at(*term, "ZELLIJ_PANE_ID");
  ids.iterm_session_id = text_at(*term, "ITERM_SESSION_ID");
  return ids;
}

bool usable_identifier(std::string_view id) {
  if (id.empty() || id.size() > 128 || id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return text::is_ascii_alnum(c) || c == '%' || c == '-' || c == '.' || c == '/' || c == ':' || c == '@' ||
           c == '_';
  });
}

}  // namespace tamboa::jump
