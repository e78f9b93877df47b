/*
 * Walks a fixed list of agents and takes our hooks out of each one's files, with remove_for doing
 * the work for a single agent. The public functions differ in what they pass on: the error alone,
 * every outcome, or just the ids that kept entries. Only the walk over the whole list checks for a
 * test profile.
 */
#include "desktop/native/connect/remove_hooks.hpp"

#include <array>
#include <cstdlib>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/hook_removal.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"

namespace tamboa::connect {
namespace {

using K = AgentKind;

// This order is also the order of the outcomes and log lines. The size is fixed: a kind added
// without raising 11 does not compile.
constexpr std::array<AgentKind, 11> removal_kinds = {K::claude,  K::codex,    K::cursor,      K::grok,
                                                     K::gemini,  K::copilot,  K::windsurf,    K::antigravity,
                                                     K::cline,   K::kilo,     K::opencode};

// The outcome of one agent, for the caller to word.
struct Outcome {
  installers::Failure error;
  bool kept = false;
};

Outcome remove_for(AgentKind kind) {
  const auto config = diag::config_dir();
  if (!config) return {i18n::tr("err.save"), false};
  const auto file = profile::config_path(kind);
  if (!file) return {i18n::user_error_text(file.error()), false};
  const auto report = hook_match::remove_kind_hooks(kind, *file, *config);
  // An error and kept entries can come together, so both are passed on.
  if (report.error) return {i18n::user_error_text(profile::error_text(*report.error)), !report.kept.empty()};
  // Entries left behind without an error still count as a failure, or the user would be told that
  // the hook is gone.
  if (!report.kept.empty()) return {i18n::tr("err.save"), true};
  return {};
}

}  // namespace

// The span points at static storage, so it stays valid after the call.
std::span<const AgentKind> removal_list() { return removal_kinds; }

installers::Failure remove_agent_hooks_for(AgentKind kind) { return remove_for(kind).error; }

std::optional<std::vector<AgentRemoval>> remove_hooks_of_every_agent() {
  // A variable set to empty text counts as unset. The refusal comes before any file is touched.
  if (const char* test = std::getenv("TAM_BOA_CONFIG_DIR"); test != nullptr && *test != '\0') {
    diag::append_log(diag::LogFile::dorvel, "hook-remove refused reason=test-profile");
    return std::nullopt;
  }
  std::vector<AgentRemoval> outcomes;
  for (const AgentKind kind : removal_kinds) {
    Outcome outcome = remove_for(kind);
    outcomes.push_back({kind, std::move(outcome.error), outcome.kept});
  }
  for (const auto& o : outcomes) {
    if (o.kept) diag::append_log(diag::LogFile::dorvel, "hook-remove kept agent=" + std::string(agent_kind::canonical_id(o.kind)));
  }
  return outcomes;
}

std::vector<std::string> remove_all_hooks() {
  std::vector<std::string> kept;
  const auto outcomes = remove_hooks_of_every_agent();
  // A refusal answers the same empty list as a run in which nothing was kept.
  if (!outcomes) return kept;
  for (const auto& o : *outcomes) {
    if (o.kept) kept.emplace_back(agent_kind::canonical_id(o.kind));
  }
  return kept;
}

// The result is 0 even when entries were kept or the removal was refused; only the log tells.
int remove_agent_hooks_mode() {
  remove_all_hooks();
  diag::flush_logs();
  return 0;
}

}  // namespace tamboa::connect
