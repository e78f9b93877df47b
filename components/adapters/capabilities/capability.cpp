/*
 * Answers what the Dorvel window can show for an agent from one compile-time table, `entries`,
 * which holds a row set per pair of agent kind and surface. Lookups scan that table in order and
 * copy the match into a `Capability`; a pair without a match gets a filled-in unsupported entry.
 * The support tier first translates the user's install surface into a table pair through
 * `install_routes`, then takes the same lookup. Process markers come from a separate table keyed
 * by id text. The JSON functions only serialise these results, and no function changes shared
 * state, so calls may come in any order.
 */
#include "adapters/capabilities/capability.hpp"

#include <cstddef>
#include <span>

#include "platform/json_text.hpp"

namespace tamboa::capabilities {
namespace {

using K = AgentKind;
using S = Surface;
using P = ClosedPolicy;

// Indexed by the numeric value of `Surface`, so the order must follow the enum: `org_plugin` is 6
// and reads "org-plugin". The assertion below catches a missing word but not two swapped ones.
constexpr std::string_view surface_words[] = {"cli",   "ide",    "app",       "desktop",
                                              "cloud", "vscode", "org-plugin"};
static_assert(std::size(surface_words) == surface_count);

// These two are indexed by enum value as well; a new `Tier` or `ClosedPolicy` needs its word at
// the same position.
constexpr std::string_view tier_words[] = {"dorvel", "nudge", "notyet"};
constexpr std::string_view policy_words[] = {"handback", "deny", "nocard"};
// These words also become the keys of "rows" in the JSON, so renaming one changes what the
// settings page receives.
constexpr std::string_view activity_words[] = {"commands", "edits", "questions", "plans",
                                               "done",     "usage", "background"};
static_assert(std::size(activity_words) == activity_count);

// Cells of the table: shown (D), shown and checked live (L), nudge (N),
// and the noted forms; not yet (X) is always unverified.
constexpr CapabilityRow D{Tier::dorvel, Verified::sim, ""};
constexpr CapabilityRow L{Tier::dorvel, Verified::live, ""};
constexpr CapabilityRow N{Tier::nudge, Verified::sim, ""};
// The note is held as a view, so it must outlive the row; the table passes string literals. Being
// constexpr lets these helpers be used inside `entries`.
constexpr CapabilityRow Dn(std::string_view note) { return {Tier::dorvel, Verified::sim, note}; }
constexpr CapabilityRow Nn(std::string_view note) { return {Tier::nudge, Verified::sim, note}; }
// Takes a note without a default, so a cell written with it has to give its reason.
constexpr CapabilityRow X(std::string_view note) { return {Tier::notyet, Verified::none, note}; }

constexpr std::string_view no_event = "cap.reason.noEvent";
constexpr std::string_view no_source = "cap.reason.noSource";
constexpr std::string_view unverified = "cap.reason.unverifiedSurface";
constexpr std::string_view cloud_only = "cap.reason.cloudStatusOnly";
constexpr std::string_view hook_file = "cap.reason.hookFileUnverified";
constexpr std::string_view no_gate = "cap.reason.noGate";

// The cells have no names, only positions: cell i belongs to the `Activity` with value i.
// Inserting an activity in the middle of the enum means shifting the cells of every entry.
struct Entry {
  AgentKind kind;
  Surface surface;
  std::array<CapabilityRow, activity_count>
      rows;  // commands, edits, questions, plans, done, usage, background
  ClosedPolicy policy;
  std::string_view closed_note;
};

// Catalogue order: the kinds in enum order, each with its hook surfaces,
// then the custom entry.
constexpr Entry entries[] = {
    {K::codex, S::cli, {D, D, N, X(no_event), D, D, X(no_source)}, P::handback, ""},
    {K::codex_app, S::app, {D, D, N, X(no_event), D, D, X(no_source)}, P::handback, ""},
    {K::gemini, S::cli, {N, N, N, N, D, X(no_source), X(no_source)}, P::nocard, ""},
    {K::grok, S::cli, {L, D, Dn("cap.note.grokAnswerAsReason"), N, D, D, D}, P::deny, "cap.closed.grokDeny"},
    {K::copilot, S::cli, {L, D, N, X(no_event), D, X(no_source), X(no_source)}, P::handback, ""},
    {K::cursor,
     S::ide,
     {Dn("cap.note.cursorAutoReview"), Dn("cap.note.cursorEditsNoWait"), N, N, D, X(no_source), X(no_source)},
     P::handback,
     "cap.closed.cursorAsk"},
    {K::cursor_cli,
     S::cli,
     {D, X(unverified), X(unverified), X(unverified), X(unverified), X(unverified), X(no_source)},
     P::handback,
     "cap.closed.cursorAsk"},
    {K::claude, S::cli, {L, D, D, D, D, D, D}, P::handback, ""},
    {K::claude,
     S::cloud,
     {X(cloud_only), X(cloud_only), X(cloud_only), X(cloud_only), D, X(cloud_only), X(no_source)},
     P::nocard,
     ""},
    {K::claude_ide, S::ide, {D, D, D, D, D, D, X(unverified)}, P::handback, ""},
    {K::claude_desktop, S::org_plugin, {D, D, D, D, D, X(no_source), X(unverified)}, P::handback, ""},
    {K::vscode,
     S::vscode,
     {X(hook_file), X(hook_file), X(hook_file), X(hook_file), X(hook_file), X(hook_file), X(no_source)},
     P::nocard,
     ""},
    {K::windsurf, S::ide, {N, N, X(no_event), X(no_event), D, X(no_source), X(no_source)}, P::nocard, ""},
    {K::antigravity,
     S::ide,
     {D, D, N, X(no_event), D, X(no_source), Dn("cap.note.backgroundFlagOnly")},
     P::handback,
     "cap.closed.noOpinion"},
    {K::cline, S::vscode, {D, D, X(no_event), X(no_event), D, X(no_source), X(no_source)}, P::handback, ""},
    {K::cline,
     S::cli,
     {Nn("cap.reason.pluginTimeout"), Nn("cap.reason.pluginTimeout"), X(no_event), X(no_event), D,
      X(no_source), X(no_source)},
     P::handback,
     ""},
    {K::opencode,
     S::cli,
     {Nn("cap.reason.pluginShapeV1"), Nn("cap.reason.pluginShapeV1"), X(no_event), X(no_event), D,
      X(no_source), X(no_source)},
     P::handback,
     ""},
    {K::kilo,
     S::cli,
     {Nn("cap.reason.gateUndocumented"), Nn("cap.reason.gateUndocumented"), X(no_event), X(no_event), D,
      X(no_source), X(no_source)},
     P::handback,
     ""},
    {K::factory, S::cli, {D, D, N, X(no_event), D, X(no_source), X(no_source)}, P::handback, ""},
    {K::amp,
     S::cli,
     {X(no_gate), X(no_gate), X(no_gate), X(no_gate), D, X(no_gate), X(no_source)},
     P::nocard,
     ""},
    {K::qwen, S::cli, {D, D, N, N, D, D, X(no_source)}, P::handback, ""},
    {K::qoder, S::cli, {D, D, N, N, D, D, X(no_source)}, P::handback, ""},
    {K::codebuddy, S::cli, {D, D, N, N, D, D, X(no_source)}, P::handback, ""},
    {K::devin,
     S::cli,
     {Nn("cap.note.denyOnly"), Nn("cap.note.denyOnly"), X(no_event), X(no_event), D, X(no_source),
      X(no_source)},
     P::handback,
     ""},
    {K::kimi, S::cli, {N, N, X(no_event), X(no_event), D, D, X(no_source)}, P::nocard, ""},
    {K::kiro,
     S::cli,
     {Nn("cap.note.denyOnly"), Nn("cap.note.denyOnly"), X(no_event), X(no_event), D, X(no_source),
      X(no_source)},
     P::deny,
     "cap.closed.kiroDeny"},
    {K::mistral, S::cli, {N, N, X(no_event), X(no_event), D, X(no_source), X(no_source)}, P::nocard, ""},
    {K::pi, S::cli, {N, N, X(no_event), X(no_event), D, X(no_source), X(no_source)}, P::nocard, ""},
    {K::hermes, S::cli, {N, N, X(no_event), X(no_event), D, X(no_source), X(no_source)}, P::nocard, ""},
    {K::other,
     S::cli,
     {X(no_source), X(no_source), X(no_source), X(no_source), D, X(no_source), X(no_source)},
     P::nocard,
     ""},
};

// Kinds never go backwards, so a reader can check the table against the
// listing kind by kind.
constexpr bool entries_in_kind_order = [] {
  // Compares neighbours only. Equal kinds pass, as `claude` and `cline` each have two surfaces,
  // and so would a kind left out; a step back in enum order fails.
  for (std::size_t i = 1; i < std::size(entries); ++i) {
    if (entries[i].kind < entries[i - 1].kind) return false;
  }
  // The custom entry has to close the table, which is what lets `catalogue` promise it last.
  return entries[std::size(entries) - 1].kind == K::other;
}();
// Makes a misplaced entry a build error instead of a wrong listing at run time.
static_assert(entries_in_kind_order);

// Turns the enums into their words and copies the cells, so the caller owns the result and can't
// alter the table through it.
Capability from_entry(const Entry& e) {
  return Capability{agent_kind::canonical_id(e.kind),
                    surface_word(e.surface),
                    e.rows,
                    e.policy,
                    e.closed_note,
                    quiet_after_sec};
}

// Stands in for a pair the table doesn't list, such as `codex` on `ide`. It still carries the
// kind's id and the surface word asked for.
Capability unsupported(AgentKind kind, Surface surface) {
  Capability c{agent_kind::canonical_id(kind), surface_word(surface), {}, P::nocard, "", quiet_after_sec};
  // Default rows are already notyet and unverified; filling them adds the reason, so the notes
  // aren't empty.
  c.rows.fill(X(no_source));
  return c;
}

// Which entry an agent's install surface leads to, for the support tier.
struct InstallRoute {
  // `kind` and `word` are what the caller's input is matched against; `entry_kind` and `surface`
  // name the table entry to read. They can differ: `cursor` installed as "cli" is answered by the
  // `cursor_cli` entry.
  AgentKind kind;
  std::string_view word;  // the install surface word; empty with any_word
  AgentKind entry_kind;
  Surface surface;
  bool any_word = false;
};

// Each target pair should exist in `entries`, otherwise the route quietly ends in the unsupported
// entry and reads "notyet". Words must be lower-case and trimmed, since the input is normalised
// before the comparison. `vscode`, `amp` and `other` have no route and so get "notyet" for every
// install surface.
constexpr InstallRoute install_routes[] = {
    {K::codex, "cli", K::codex, S::cli},
    {K::codex, "app", K::codex_app, S::app},
    {K::codex_app, "", K::codex_app, S::app, true},
    {K::gemini, "cli", K::gemini, S::cli},
    {K::grok, "cli", K::grok, S::cli},
    {K::copilot, "cli", K::copilot, S::cli},
    {K::cursor, "cli", K::cursor_cli, S::cli},
    {K::cursor, "extension", K::cursor, S::ide},
    {K::cursor, "ide", K::cursor, S::ide},
    {K::cursor, "desktop", K::cursor, S::ide},
    {K::cursor_cli, "cli", K::cursor_cli, S::cli},
    {K::claude, "cli", K::claude, S::cli},
    {K::claude, "extension", K::claude_ide, S::ide},
    {K::claude, "ide", K::claude_ide, S::ide},
    {K::claude, "desktop", K::claude_desktop, S::org_plugin},
    {K::claude_ide, "extension", K::claude_ide, S::ide},
    {K::claude_ide, "ide", K::claude_ide, S::ide},
    {K::claude_ide, "desktop", K::claude_desktop, S::org_plugin},
    {K::claude_desktop, "ide", K::claude_ide, S::ide},
    {K::claude_desktop, "desktop", K::claude_desktop, S::org_plugin},
    {K::windsurf, "ide", K::windsurf, S::ide},
    {K::windsurf, "desktop", K::windsurf, S::ide},
    {K::antigravity, "cli", K::antigravity, S::ide},
    {K::antigravity, "ide", K::antigravity, S::ide},
    {K::antigravity, "desktop", K::antigravity, S::ide},
    {K::cline, "cli", K::cline, S::cli},
    {K::cline, "extension", K::cline, S::vscode},
    {K::cline, "desktop", K::cline, S::vscode},
    {K::opencode, "cli", K::opencode, S::cli},
    {K::kilo, "cli", K::kilo, S::cli},
    {K::factory, "cli", K::factory, S::cli},
    {K::qwen, "cli", K::qwen, S::cli},
    {K::qoder, "cli", K::qoder, S::cli},
    {K::codebuddy, "cli", K::codebuddy, S::cli},
    {K::devin, "cli", K::devin, S::cli},
    {K::kimi, "cli", K::kimi, S::cli},
    {K::kiro, "cli", K::kiro, S::cli},
    {K::mistral, "cli", K::mistral, S::cli},
    {K::pi, "cli", K::pi, S::cli},
    {K::hermes, "cli", K::hermes, S::cli},
};

// Compared exactly with the session state, without trimming or lower-casing.
constexpr std::string_view activity_states[] = {"reading", "writing", "running", "thinking"};

// `names` only points at an array, so the arrays are named constants with static lifetime, even
// those holding a single name.
struct MarkerRow {
  std::string_view id;
  std::span<const std::string_view> names;
};

constexpr std::string_view antigravity_names[] = {"agy", "antigravity", "antigravity ide"};
constexpr std::string_view devin_names[] = {"devin", "devin-desktop"};
constexpr std::string_view codex_name[] = {"codex"};
constexpr std::string_view claude_name[] = {"claude"};
constexpr std::string_view cursor_name[] = {"cursor"};
constexpr std::string_view gemini_name[] = {"gemini"};
constexpr std::string_view grok_name[] = {"grok"};
constexpr std::string_view copilot_name[] = {"copilot"};
constexpr std::string_view windsurf_name[] = {"windsurf"};
constexpr std::string_view code_name[] = {"code"};
constexpr std::string_view cline_name[] = {"cline"};
constexpr std::string_view opencode_name[] = {"opencode"};
constexpr std::string_view kilo_name[] = {"kilo"};
constexpr std::string_view droid_name[] = {"droid"};
constexpr std::string_view amp_name[] = {"amp"};
constexpr std::string_view qwen_name[] = {"qwen"};
constexpr std::string_view kimi_name[] = {"kimi"};

// Matched by id text, not by `AgentKind`, so an alias is found only if it has its own row:
// "factory" and "droid" both lead to the process name "droid". Ids here must be in normalised
// form.
constexpr MarkerRow marker_rows[] = {
    {"codex", codex_name},       {"claude", claude_name},     {"cursor", cursor_name},
    {"gemini", gemini_name},     {"grok", grok_name},         {"copilot", copilot_name},
    {"windsurf", windsurf_name}, {"vscode", code_name},       {"antigravity", antigravity_names},
    {"cline", cline_name},       {"opencode", opencode_name}, {"kilo", kilo_name},
    {"factory", droid_name},     {"droid", droid_name},       {"amp", amp_name},
    {"qwen", qwen_name},         {"devin", devin_names},      {"kimi", kimi_name},
};

// "verified" is an object of its own whose "kind" is set in each case; only live rows add the date
// and source of the check. An `L` cell gives kind "live" with both, a `D` cell just kind "sim".
std::string row_json(const CapabilityRow& row) {
  json_text::ObjectWriter verified;
  switch (row.verified) {
    case Verified::live:
      verified.str("kind", "live").str("date", live_date).str("source", live_source);
      break;
    case Verified::sim:
      verified.str("kind", "sim");
      break;
    case Verified::none:
      verified.str("kind", "none");
      break;
  }
  json_text::ObjectWriter out;
  out.str("tier", tier_word(row.tier)).raw("verified", verified.finish()).str("note", row.note);
  return out.finish();
}

}  // namespace

// These lookups don't check the range: the value must be a declared enumerator, or the index runs
// past the array.
std::string_view surface_word(Surface surface) { return surface_words[static_cast<std::size_t>(surface)]; }
std::string_view tier_word(Tier tier) { return tier_words[static_cast<std::size_t>(tier)]; }
std::string_view policy_word(ClosedPolicy policy) { return policy_words[static_cast<std::size_t>(policy)]; }
std::string_view activity_word(Activity activity) {
  return activity_words[static_cast<std::size_t>(activity)];
}

// Kind and surface must both match. `other` skips the scan, so asking for it gives the unsupported
// entry with "done" as notyet, while `catalogue` lists the custom entry with "done" as dorvel.
Capability capability(AgentKind kind, Surface surface) {
  if (kind != K::other) {
    for (const auto& e : entries) {
      if (e.kind == kind && e.surface == surface) return from_entry(e);
    }
  }
  return unsupported(kind, surface);
}

std::vector<Capability> catalogue() {
  std::vector<Capability> out;
  out.reserve(std::size(entries));
  for (const auto& e : entries) out.push_back(from_entry(e));
  return out;
}

// Decides in three steps: a state that isn't an activity gets no timer, an unknown agent in an
// activity gets one, and a known agent gets one unless some surface of its kind shows command
// approvals.
bool quiet_timer_applies(std::string_view agent, std::string_view state) {
  bool activity = false;
  for (const auto word : activity_states) activity = activity || word == state;
  if (!activity) return false;
  const AgentKind kind = agent_kind::parse(agent);
  if (kind == K::other) return true;
  for (const auto& e : entries) {
    // Cell 0 is the commands row. Surfaces are not told apart, so one dorvel cell settles it:
    // `cline` gets no timer because its `vscode` entry is dorvel, though its `cli` entry is a
    // nudge. `gemini` has only a nudge there and gets the timer.
    if (e.kind == kind && e.rows[0].tier == Tier::dorvel) return false;
  }
  return true;
}

// The id is normalised first, so " Factory " yields "droid". An id without a row, such as "kiro",
// gives an empty list.
std::vector<std::string> agent_markers(std::string_view agent) {
  const std::string id = normalise_id(agent);
  for (const auto& row : marker_rows) {
    if (row.id == id) return {row.names.begin(), row.names.end()};
  }
  return {};
}

// For "cursor" and "CLI" the word becomes "cli", the route leads to `cursor_cli` on `cli`, and its
// commands cell gives "dorvel". For "cline" and "cli" the result is "nudge".
std::string_view support_tier(std::string_view agent, std::string_view install_surface) {
  const AgentKind kind = agent_kind::parse(agent);
  const std::string word = normalise_id(install_surface);
  for (const auto& route : install_routes) {
    // The first match wins. With `any_word` the install word is ignored, even an empty one, so
    // `codex_app` always reaches its `app` entry.
    if (route.kind == kind && (route.any_word || route.word == word)) {
      return tier_word(capability(route.entry_kind, route.surface).row(Activity::commands).tier);
    }
  }
  return tier_word(Tier::notyet);
}

// Builds the inner objects first and embeds their finished text with `raw`. The loop follows the
// enum order, which keeps each key next to its own cell.
std::string capability_json(const Capability& entry) {
  json_text::ObjectWriter rows;
  for (int i = 0; i < activity_count; ++i) {
    rows.raw(activity_words[i], row_json(entry.rows[static_cast<std::size_t>(i)]));
  }
  json_text::ObjectWriter closed;
  closed.str("policy", policy_word(entry.closed_policy)).str("note", entry.closed_note);
  json_text::ObjectWriter out;
  out.str("agent", entry.agent)
      .str("surface", entry.surface)
      .raw("rows", rows.finish())
      .raw("closed", closed.finish())
      .number("quietAfterSec", entry.quiet_after);
  return out.finish();
}

// Rebuilds the whole list on each call; the array keeps catalogue order.
std::string catalogue_json() {
  json_text::ArrayWriter out;
  for (const auto& entry : catalogue()) out.raw(capability_json(entry));
  return out.finish();
}

}  // namespace tamboa::capabilities
