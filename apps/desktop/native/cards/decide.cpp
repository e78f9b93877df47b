/*
 * Carries a decision from its word to its effects. The word is looked up in one table, which also
 * gives the texts sent to the windows. A practice card is then taken out of the stored list and
 * answered here; for other ids the card's facts are copied and the request is resolved on the
 * bridge. Statistics, rule, page event and answer record follow after the bridge accepts, so a
 * refused decision leaves none of them behind.
 */
#include "desktop/native/cards/decide.hpp"

#include <algorithm>
#include <cstdlib>

#include "bridge/diag/config_dir.hpp"
#include "bridge/server/resolve_request.hpp"
#include "desktop/native/cards/card_forwarder.hpp"
#include "desktop/native/cards/card_tables.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"
#include "desktop/native/settings/always_allowed_rows.hpp"
#include "desktop/native/stats/card_agent_key.hpp"
#include "desktop/native/stats/spans.hpp"
#include "platform/text.hpp"

namespace tamboa::cards {
namespace {

enum class Choice { allow, allow_session, deny };

struct ChoiceRow {
  std::string_view word;
  Choice choice;
  std::string_view outcome;  // dorvel-decision
  std::string_view try_result;  // onboard_try_result
};

constexpr ChoiceRow choice_rows[] = {
    {"allow", Choice::allow, "allowed", "allow"},
    {"allow_session", Choice::allow_session, "allowed", "allow"},
    {"deny", Choice::deny, "denied", "deny"},
};

// The result points into the static table and stays valid for the whole run; null means the word
// is not exactly one of the three.
const ChoiceRow* choice_row(std::string_view word) {
  for (const auto& row : choice_rows) {
    if (row.word == word) return &row;
  }
  return nullptr;
}

// What the bookkeeping needs from a card, copied out because the stored list can be replaced once
// its lock is released.
struct CardFacts {
  std::string agent_label;
  std::string title;
  bool safety = false;
  std::string project;
  std::string rule_digest;
};


// Adds quotes and escapes nothing, which suffices for the plain table words passed to it in
// `decide_body`.
std::string json_string(std::string_view text) { return "\"" + std::string(text) + "\""; }

// %USERPROFILE% in the platform's mapping: USERPROFILE when set, else HOME.
std::string home_folder() {
  // A variable that is set but empty counts as unset, so the next name is tried; with neither, the
  // home is an empty string.
  for (const char* name : {"USERPROFILE", "HOME"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

void record_span(const std::filesystem::path& folder, const CardFacts& facts) {
  // An agent label without a statistics key gets no span.
  const auto agent = stats::span_agent_key(facts.agent_label);
  if (!agent) return;
  const auto now = static_cast<std::int64_t>(always_allowed::unix_now());
  stats::SpanRecord span;
  span.agent = *agent;
  // Start and end are the same second: the span has no length and stands for one request.
  span.start_unix = now;
  span.end_unix = now;
  span.requests = 1;
  (void)stats::append_span(folder, span);
}

void record_rule(const std::filesystem::path& folder, const CardFacts& facts) {
  const std::string home = home_folder();
  (void)always_allowed::add_rule(folder, {facts.agent_label, facts.project, facts.title, home, facts.rule_digest},
                                 always_allowed::unix_now());
}

}  // namespace

std::optional<server::Reply> parse_choice(std::string_view choice, const std::optional<std::string>& message) {
  const auto* row = choice_row(choice);
  if (!row) return std::nullopt;
  switch (row->choice) {
    case Choice::allow:
      return server::reply::Allow{};
    case Choice::allow_session:
      return server::reply::AllowSession{};
    case Choice::deny: {
      server::reply::Deny deny;
      if (message && !text::is_blank(*message)) {
        // Trimmed before it is cut, so outer blanks use up none of the limit: ten spaces followed
        // by 4096 letters keep all the letters.
        deny.message = std::string(text::clip_chars(text::trim(*message), max_deny_message_chars));
      }
      return deny;
    }
  }
  return std::nullopt;
}

runtime::Task<std::optional<std::string>> decide_body(app::Road& road, std::string id, std::string choice,
                                                      std::optional<std::string> message) {
  // `row` and `reply` come from the same table, so an unknown word leaves both empty and ends here
  // before any lock is taken.
  const auto* row = choice_row(choice);
  auto reply = parse_choice(choice, message);
  if (!row || !reply) co_return i18n::tr("err.choice");

  // Practice cards of the onboarding try step never reach the bridge.
  std::optional<std::vector<Card>> practice_left;
  std::optional<CardFacts> facts;
  {
    // The shortened list is copied out so that the lock is released before the windows are sent
    // anything. An id that merely starts with "practice" but is not in the list is not settled
    // here.
    auto stored = co_await road.card_list.lock();
    const auto found = std::find_if(stored->begin(), stored->end(), [&](const Card& card) { return card.id == id; });
    if (found != stored->end() && (found->practice || id.starts_with("practice"))) {
      std::erase_if(*stored, [&](const Card& card) { return card.id == id; });
      practice_left = *stored;
    }
  }
  if (practice_left) {
    (void)app::emit_through(road, app_config::window_label::dorvel, "permissions", serialize_cards(*practice_left));
    (void)app::emit_through(road, app_config::window_label::onboard, "onboard_try_result", json_string(row->try_result));
    co_return std::nullopt;
  }
  {
    // The facts are read before the request is resolved, while the card is still likely to be
    // listed. A card that is not found leaves `facts` empty: the decision still goes to the
    // bridge, without span or rule.
    auto stored = co_await road.card_list.lock();
    const auto found = std::find_if(stored->begin(), stored->end(), [&](const Card& card) { return card.id == id; });
    if (found != stored->end()) {
      facts = CardFacts{found->agent_label, found->title, found->safety, found->project, found->rule_digest};
    }
  }
  {
    // `bridge` is obtained from the locked slot, so the lock is kept while the request is being
    // resolved.
    auto slot = co_await road.running_bridge.lock();
    server::BridgeState* bridge = app::bridge_in(*slot);
    if (!bridge) co_return i18n::tr("err.notReady");
    auto resolving = server::resolve_request(*bridge, id, *reply);
    const auto refused = co_await std::move(resolving);
    if (refused) co_return i18n::user_error_text(server::decide_error_text(*refused));
    // The decision is delivered; what follows is bookkeeping whose failures
    // are ignored.
    const auto folder = diag::config_dir();
    // An "allow" records a span; "allow_session" records a span and a rule, or just the span on a
    // safety card; "deny" records neither.
    if (facts && folder) {
      if (row->choice != Choice::deny) record_span(*folder, *facts);
      if (row->choice == Choice::allow_session && !facts->safety) record_rule(*folder, *facts);
    }
  }
  (void)app::emit_through(road, app_config::window_label::dorvel, "dorvel-decision", json_string(row->outcome));
  // Reached after acceptance alone, so a refused attempt keeps the card's first-seen entry for a
  // later one.
  pet::record_answered(road, id);
  co_return std::nullopt;
}

}  // namespace tamboa::cards
