/*
 * Reports how the agents and their hooks stand, adds the recommended agents to the auto-run list
 * and takes the hooks out of every agent. Detection, the self-test table and the removal touch the
 * disk, so they run on the blocking pool through one wrapper that also turns an exception into an
 * error answer. The auto-run change saves its file first and then hands the same modes to the
 * running bridge under the slot's lock. The list functions at the end work only on their
 * arguments, while the self-test rows also read each agent's hook configuration.
 */
#include "desktop/native/connect/agent_status_commands.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <nlohmann/json.hpp>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_names.hpp"
#include "adapters/installers/agent_repair.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_contract.hpp"
#include "bridge/config/agent_modes.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/server/bridge_policy.hpp"
#include "bridge/server/bridge_state.hpp"
#include "desktop/native/connect/detect.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::connect {
namespace {

using ipc::Answer;
using ipc::NoArgs;
using Json = nlohmann::ordered_json;

struct StatusRow {
  std::string_view id;
  std::string_view name;
  std::string_view present_with;  // another id whose presence counts; empty: none
};

// The page gets its rows in this order. An id in the third column is a second way to be present:
// with only "copilot" detected, both the copilot and the vscode row say present.
constexpr std::array<StatusRow, 17> status_rows{{
    {"claude", "Claude Code", ""},
    {"claude-ide", "Claude Code in VS Code or JetBrains", "claude"},
    {"claude-desktop", "Claude desktop", "claude"},
    {"codex", "Codex CLI", ""},
    {"codex-app", "Codex IDE and app", "codex"},
    {"cursor", "Cursor", ""},
    {"cursor-cli", "Cursor CLI", "cursor"},
    {"vscode", "VS Code Copilot", "copilot"},
    {"copilot", "Copilot CLI", ""},
    {"gemini", "Gemini CLI", ""},
    {"grok", "Grok CLI", ""},
    {"windsurf", "Windsurf", ""},
    {"antigravity", "Antigravity", ""},
    {"cline", "Cline", ""},
    {"kilo", "Kilo Code", ""},
    {"opencode", "OpenCode", ""},
    {"other", "Generic", ""},
}};

// Words for the alias lookup, not ids of the table above: augment and kiro have no row there and
// are still added to the auto-run list.
constexpr std::array<std::string_view, 7> recommended = {"grok", "cursor", "windsurf", "antigravity",
                                                         "cline", "augment", "kiro"};

template <class T>
bool holds(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The blocking body on the pool; one that ends abnormally answers the
// "background task stopped" text.
template <class F>
runtime::Task<Answer> status_on_pool(const Connection& connection, F body) {
  // Filled only when the job came back with an answer; still empty after the try block means that
  // it threw.
  std::optional<Answer> answer;
  try {
    auto job = runtime::run_blocking(connection.blocking, std::move(body));
    answer.emplace(co_await std::move(job));
  } catch (const std::exception&) {
    answer.reset();
  }
  if (!answer) co_return ipc::failure(i18n::tr("err.background"));
  co_return std::move(*answer);
}

// Detection also lists agents it did not find, so those without the present flag are dropped here.
std::vector<std::string> present_ids(const detect::DetectOptions& options) {
  std::vector<std::string> ids;
  for (const auto& agent : detect::detect_agents(options)) {
    if (agent.present) ids.push_back(agent.id);
  }
  return ids;
}

// The ordered JSON type keeps the keys in the order they are set.
Json rows_json(const std::vector<SelftestAgentStatus>& rows) {
  Json list = Json::array();
  for (const auto& r : rows) {
    Json row = Json::object();
    row["id"] = r.id;
    row["name"] = r.name;
    row["present"] = r.present;
    row["hookInstalled"] = r.hookInstalled;
    row["hookHealthy"] = r.hookHealthy;
    row["canInstall"] = r.canInstall;
    row["note"] = r.note;
    list.push_back(std::move(row));
  }
  return list;
}

// Invalid UTF-8 in a name or an error text is replaced; the library's default handling would throw
// instead. The -1 keeps the JSON on one line.
Answer json_answer(const Json& value) {
  return ipc::success_text(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

runtime::Task<Answer> selftest_agents(Connection& connection, NoArgs) {
  // The job holds a bare pointer, so the Connection must outlive it. This handler stays suspended
  // until the job has ended.
  const Connection* c = &connection;
  auto pooled = status_on_pool(connection, [c] { return json_answer(rows_json(selftest_agent_rows(present_ids(c->options.detect)))); });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> detected_agents(Connection& connection, NoArgs) {
  const Connection* c = &connection;
  auto pooled = status_on_pool(connection, [c] { return ipc::success_text(detect::detected_json(detect::detect_agents(c->options.detect))); });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> recommend_auto_run(Connection& connection, NoArgs) {
  const auto folder = diag::config_dir();
  if (!folder) co_return ipc::failure(i18n::tr("err.save"));
  config::AgentModes modes = config::load_agent_modes(*folder);
  modes.auto_run = with_recommended(std::move(modes.auto_run));
  // Saved before the bridge hears of it: when saving fails, the running bridge keeps its old modes
  // and agrees with the file.
  if (auto error = config::save_agent_modes(*folder, modes)) co_return ipc::failure(i18n::user_error_text(error->message));
  {
    // The slot stays locked until the bridge has taken the modes, so the bridge cannot be swapped
    // out halfway. With none running, the saved file is the whole change.
    auto slot = co_await connection.running_bridge.lock();
    if (*slot) {
      auto handing = server::set_agent_modes(*(*slot)->bridge, modes);
      co_await std::move(handing);
    }
  }
  // The answer is the full auto-run list after the change, not just the agents that were added.
  Json keys = Json::array();
  for (const CommandAgent agent : modes.auto_run) keys.push_back(std::string(command::agent_id(agent)));
  co_return json_answer(keys);
}

// Each agent that kept the program's hooks, with why, one a line.
std::string removal_failures(const std::vector<AgentRemoval>& outcomes) {
  std::string text;
  for (const auto& o : outcomes) {
    if (!o.kept) continue;
    if (!text.empty()) text += "\n";
    const std::string key(agent_kind::canonical_id(o.kind));
    // Starts as the id, so an agent without a row in agent_rows() is still named.
    std::string name = key;
    for (const AgentRow& row : agent_rows()) {
      if (row.id == key) name = row.display_name;
    }
    text += name + ": " + o.error.value_or(i18n::tr("err.save"));
  }
  return text;
}

Answer remove_blocking() {
  const auto outcomes = remove_hooks_of_every_agent();
  // Refused under a test profile: nothing was removed and the list stays.
  if (!outcomes) return ipc::failure(i18n::tr("err.folder"));
  // The list is rewritten before failures are looked at, so agents that did lose their hooks leave
  // it even when another agent kept its own. Without a configuration folder this step is skipped
  // and the answer still tells how the removal went.
  if (const auto folder = diag::config_dir()) {
    install::write_connected_agents(*folder, still_connected(install::read_connected_agents(*folder), *outcomes));
  }
  const std::string failures = removal_failures(*outcomes);
  if (!failures.empty()) return ipc::failure(failures);
  return ipc::success(i18n::tr("connect.off"));
}

runtime::Task<Answer> remove_agent_hooks(Connection& connection, NoArgs) {
  auto pooled = status_on_pool(connection, [] { return remove_blocking(); });
  co_return co_await std::move(pooled);
}

constexpr ipc::Command<Connection> status_command_rows[] = {
    ipc::command<&selftest_agents>("selftest_agents"),
    ipc::command<&detected_agents>("detected_agents"),
    ipc::command<&recommend_auto_run>("recommend_auto_run"),
    ipc::command<&remove_agent_hooks>("remove_agent_hooks"),
};

}  // namespace

std::span<const ipc::Command<Connection>> agent_status_commands() { return status_command_rows; }

std::vector<SelftestAgentStatus> selftest_agent_rows(const std::vector<std::string>& present) {
  std::vector<SelftestAgentStatus> out;
  for (const StatusRow& r : status_rows) {
    SelftestAgentStatus row;
    row.id = r.id;
    row.name = r.name;
    row.present = holds(present, std::string(r.id)) || (!r.present_with.empty() && holds(present, std::string(r.present_with)));
    // "other" is matched by its id and not left to the parser. An id the parser maps to other is
    // handled as the generic row too.
    const AgentKind kind = r.id == "other" ? AgentKind::other : agent_kind::parse(r.id);
    if (kind == AgentKind::other) {
      // The generic row is present whatever was detected, and its hook and install flags stay
      // false.
      row.present = true;
      row.note = i18n::tr("selftest.generic");
      out.push_back(std::move(row));
      continue;
    }
    const auto path = profile::config_path(kind);
    // Without a configuration path there is nowhere to look for a hook: the row keeps its
    // presence, carries the error as its note and cannot be installed.
    if (!path) {
      row.note = path.error();
      out.push_back(std::move(row));
      continue;
    }
    row.canInstall = true;
    const std::string_view word = profile::agent_word(kind);
    const FailClosedCheck main = has_fail_closed(*path, word);
    const auto plugin_path = profile::cline_plugin_dir(*path);
    // With no plugin folder one place decides: a hook that is found but does not fail closed
    // counts as installed, not as healthy.
    if (!plugin_path) {
      row.hookInstalled = main.hook_found;
      row.hookHealthy = main.hook_found && main.fail_closed;
    } else {
      const FailClosedCheck plugin = has_fail_closed(*plugin_path, word);
      // An agent with a plugin folder has its hook in two places. Both found is healthy; one alone
      // is installed but unhealthy, and the note tells the user why.
      if (main.hook_found && plugin.hook_found) {
        row.hookInstalled = row.hookHealthy = true;
      } else if (main.hook_found || plugin.hook_found) {
        row.hookInstalled = true;
        row.note = i18n::tr("selftest.cline");
      }
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<CommandAgent> with_recommended(std::vector<CommandAgent> auto_run) {
  for (const std::string_view word : recommended) {
    const CommandAgent agent = command::agent_from_alias(word);
    // Agents already listed keep their place, and the check sees those just added, so two words
    // for one agent add it once. From {cursor} the result starts cursor, grok, windsurf.
    if (agent != CommandAgent::other && !holds(auto_run, agent)) auto_run.push_back(agent);
  }
  return auto_run;
}

std::vector<std::string> still_connected(const std::vector<std::string>& listed,
                                         const std::vector<AgentRemoval>& outcomes) {
  std::vector<std::string> kept;
  for (const auto& id : listed) {
    // Outcomes are matched by kind, not by spelling. An id that parses to other and has no outcome
    // is dropped, since it names no known agent.
    const AgentKind kind = agent_kind::parse(id);
    const auto o = std::find_if(outcomes.begin(), outcomes.end(), [&](const AgentRemoval& r) { return r.kind == kind; });
    // An agent the removal did not reach keeps what it has.
    const bool still = o == outcomes.end() ? kind != AgentKind::other : o->kept;
    // Order is kept and repeats collapse: {cursor, grok, cursor} with only cursor's hooks kept
    // gives {cursor}.
    if (still && !holds(kept, id)) kept.push_back(id);
  }
  return kept;
}

}  // namespace tamboa::connect
