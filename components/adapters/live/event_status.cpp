/*
 * Turns one hook payload from a coding agent into a LiveUpdate: a session event, an end of
 * session, or nothing. event_status reduces the agent to its canonical key, maps the key to a
 * Family, and scans dispatch_rows for the first row that fits the family, event name and agent.
 * That row's Handling selects a case in Handler::run, which inspects the tool or payload and
 * starts most results from build_live_event before adjusting detail, counters, flags and cue.
 * waiting_card_event bypasses the table and reports a waiting state directly. No state is kept
 * between calls, so counters travel as increments inside each event.
 */
#include "adapters/live/event_status.hpp"

#include "adapters/agent_vocabulary.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/payload_texts.hpp"
#include "adapters/live/prompt_tools.hpp"
#include "adapters/live/text_shapers.hpp"
#include "adapters/live/tool_activity.hpp"
#include "adapters/live/tool_names.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace tamboa::live {
namespace {

using Json = json_text::Json;
using namespace std::string_view_literals;

// Agents that share one event vocabulary.
enum class Family : std::uint8_t {
  // The value shared covers agents that have no family of their own; rows in dispatch_rows can
  // still single one of them out through their agent field.
  claude, cursor, gemini, codex, grok, copilot, windsurf, antigravity, cline, opencode, shared,
};

// Keys are compared exactly with the result of canonical_agent_key, so they have to be written in
// that canonical form.
struct FamilyRow {
  std::string_view key;
  Family family;
};

// An agent needs an entry here before any dispatch row can apply to it, because event_status
// returns Nothing for a key without a family. Two keys can share a family: kilo is handled by the
// opencode rows.
constexpr FamilyRow families[] = {
    {"claude", Family::claude},       {"cursor", Family::cursor},
    {"gemini", Family::gemini},       {"codex", Family::codex},
    {"grok", Family::grok},           {"copilot", Family::copilot},
    {"windsurf", Family::windsurf},   {"antigravity", Family::antigravity},
    {"cline", Family::cline},         {"opencode", Family::opencode},
    {"kilo", Family::opencode},       {"factory", Family::shared},
    {"amp", Family::shared},          {"qwen", Family::shared},
    {"qoder", Family::shared},        {"codebuddy", Family::shared},
    {"devin", Family::shared},        {"kimi", Family::shared},
    {"kiro", Family::shared},         {"mistral", Family::shared},
    {"pi", Family::shared},           {"hermes", Family::shared},
    {"custom", Family::shared},
};

// What a matching row turns the payload into.
enum class Handling : std::uint8_t {
  state,            // the row's word, with the row's counter delta
  prompt,
  activity,
  activity_or_running,
  tool_result,
  tool_failure,
  // Kept apart from error because the handler first decides whether the failed turn hit a usage
  // limit or is an ordinary error.
  stop_failure,
  error,
  blocked,
  question,
  question_with_cue,
  approval,
  helper_start,
  helper_stop,
  task,
  elicitation,
  end,
  nothing,
  // Tests on the tool or the payload that pick one of the outcomes above.
  prompt_question_else_activity,          // AskUserQuestion, ExitPlanMode, AskQuestion
  strict_prompt_question_else_activity,   // AskUserQuestion, ExitPlanMode
  strict_prompt_question_else_nothing,
  prompt_running_else_result,
  strict_prompt_running_else_result,
  gated_approval_else_activity,
  prompt_question_gated_approval_else_activity,
  claude_stop,
  claude_notification,
  cursor_status_else_done,
  cursor_status_else_end,
  cursor_helper_stop,
  gemini_before_tool,
  gemini_after_tool,
  gemini_notification,
  codex_stop,
  codex_pre_tool,
  codex_post_tool,
  grok_stop,
  grok_notification,
  copilot_pre_tool,
  copilot_permission,
  copilot_post_tool,
  copilot_notification,
  copilot_session_end,
  antigravity_pre_tool,
  antigravity_post_tool,
  antigravity_stop,
  cline_pre_tool,
  cline_post_tool,
  factory_notification,
};

// Names the counter that with_delta raises by one. The tasks_total and tasks_done values go with
// the task outcome, files and commands with plain state rows.
enum class Delta : std::uint8_t { none, files, commands, tasks_total, tasks_done };

// One rule of the table. Family and event must both match, and the agent too when it is given.
struct DispatchRow {
  Family family;
  std::string_view agent;  // empty: every agent of the family
  // Compared exactly with what event_name returns for the payload, so a new row has to use that
  // same spelling, including dots or underscores.
  std::string_view event;
  Handling outcome;
  SessionState state = {};  // Handling::state only
  // Read for the state and task outcomes only; a delta on a row with another outcome has no
  // effect.
  Delta delta = Delta::none;
};

using F = Family;
using O = Handling;
using S = SessionState;

// Agent-specific rows come before their family's rows; the first match wins.
constexpr DispatchRow dispatch_rows[] = {
    {F::claude, "", "stop", O::claude_stop},
    {F::claude, "", "pretooluse", O::strict_prompt_question_else_activity},
    {F::claude, "", "permissionrequest", O::strict_prompt_question_else_nothing},
    {F::claude, "", "posttooluse", O::strict_prompt_running_else_result},
    {F::claude, "", "posttoolusefailure", O::tool_failure},
    {F::claude, "", "stopfailure", O::stop_failure},
    {F::claude, "", "precompact", O::state, S::compacting},
    {F::claude, "", "postcompact", O::state, S::compacting},
    {F::claude, "", "subagentstart", O::helper_start},
    {F::claude, "", "subagentstop", O::helper_stop},
    {F::claude, "", "notification", O::claude_notification},
    {F::claude, "", "userpromptsubmit", O::prompt},
    {F::claude, "", "permissiondenied", O::blocked},
    {F::claude, "", "taskcreated", O::task, {}, Delta::tasks_total},
    {F::claude, "", "taskcompleted", O::task, {}, Delta::tasks_done},
    {F::claude, "", "elicitation", O::elicitation},
    {F::claude, "", "sessionend", O::end},

    {F::cursor, "", "stop", O::cursor_status_else_done},
    {F::cursor, "", "sessionend", O::cursor_status_else_end},
    {F::cursor, "", "pretooluse", O::prompt_question_else_activity},
    {F::cursor, "", "posttooluse", O::prompt_running_else_result},
    {F::cursor, "", "posttoolusefailure", O::tool_failure},
    {F::cursor, "", "precompact", O::state, S::compacting},
    {F::cursor, "", "subagentstart", O::helper_start},
    {F::cursor, "", "subagentstop", O::cursor_helper_stop},
    {F::cursor, "", "afterfileedit", O::state, S::writing, Delta::files},
    {F::cursor, "", "aftershellexecution", O::state, S::running, Delta::commands},
    {F::cursor, "", "beforesubmitprompt", O::prompt},
    {F::cursor, "", "afteragentresponse", O::state, S::done},

    {F::gemini, "", "beforetool", O::gemini_before_tool},
    {F::gemini, "", "aftertool", O::gemini_after_tool},
    {F::gemini, "", "beforeagent", O::prompt},
    {F::gemini, "", "afteragent", O::state, S::done},
    {F::gemini, "", "precompress", O::state, S::compacting},
    {F::gemini, "", "notification", O::gemini_notification},
    {F::gemini, "", "sessionend", O::end},

    {F::codex, "", "stop", O::codex_stop},
    {F::codex, "", "interrupt", O::state, S::stopped},
    {F::codex, "", "pretooluse", O::codex_pre_tool},
    {F::codex, "", "posttooluse", O::codex_post_tool},
    {F::codex, "", "precompact", O::state, S::compacting},
    {F::codex, "", "postcompact", O::state, S::compacting},
    {F::codex, "", "subagentstart", O::helper_start},
    {F::codex, "", "subagentstop", O::helper_stop},
    {F::codex, "", "userpromptsubmit", O::prompt},
    {F::codex, "", "sessionend", O::end},

    {F::grok, "", "stop", O::grok_stop},
    {F::grok, "", "pretooluse", O::strict_prompt_question_else_activity},
    {F::grok, "", "posttooluse", O::strict_prompt_running_else_result},
    {F::grok, "", "posttoolusefailure", O::tool_failure},
    {F::grok, "", "stopfailure", O::stop_failure},
    {F::grok, "", "precompact", O::state, S::compacting},
    {F::grok, "", "postcompact", O::state, S::compacting},
    {F::grok, "", "subagentstart", O::helper_start},
    {F::grok, "", "subagentstop", O::helper_stop},
    {F::grok, "", "notification", O::grok_notification},
    {F::grok, "", "userpromptsubmit", O::prompt},
    {F::grok, "", "permissiondenied", O::blocked},
    {F::grok, "", "sessionend", O::end},

    {F::copilot, "", "pretooluse", O::copilot_pre_tool},
    {F::copilot, "", "permissionrequest", O::copilot_permission},
    {F::copilot, "", "posttooluse", O::copilot_post_tool},
    {F::copilot, "", "posttoolusefailure", O::tool_failure},
    {F::copilot, "", "erroroccurred", O::stop_failure},
    {F::copilot, "", "agentstop", O::state, S::done},
    {F::copilot, "", "precompact", O::state, S::compacting},
    {F::copilot, "", "subagentstart", O::helper_start},
    {F::copilot, "", "subagentstop", O::helper_stop},
    {F::copilot, "", "notification", O::copilot_notification},
    {F::copilot, "", "userpromptsubmitted", O::prompt},
    {F::copilot, "", "sessionend", O::copilot_session_end},

    {F::windsurf, "", "pre_read_code", O::state, S::reading},
    {F::windsurf, "", "post_read_code", O::state, S::reading},
    {F::windsurf, "", "pre_write_code", O::approval},
    {F::windsurf, "", "pre_run_command", O::approval},
    {F::windsurf, "", "pre_mcp_tool_use", O::approval},
    {F::windsurf, "", "pre_user_prompt", O::prompt},
    {F::windsurf, "", "post_write_code", O::state, S::writing, Delta::files},
    {F::windsurf, "", "post_run_command", O::state, S::running, Delta::commands},
    {F::windsurf, "", "post_mcp_tool_use", O::state, S::running},
    {F::windsurf, "", "post_cascade_response", O::state, S::done},

    {F::antigravity, "", "preinvocation", O::prompt},
    {F::antigravity, "", "pretooluse", O::antigravity_pre_tool},
    {F::antigravity, "", "posttooluse", O::antigravity_post_tool},
    {F::antigravity, "", "stop", O::antigravity_stop},

    {F::cline, "", "pretooluse", O::cline_pre_tool},
    {F::cline, "", "posttooluse", O::cline_post_tool},
    {F::cline, "", "aftertool", O::cline_post_tool},
    {F::cline, "", "userpromptsubmit", O::prompt},
    {F::cline, "", "taskstart", O::prompt},
    {F::cline, "", "beforerun", O::prompt},
    {F::cline, "", "taskresume", O::prompt},
    {F::cline, "", "afterrun", O::state, S::done},
    {F::cline, "", "taskcomplete", O::state, S::done},
    {F::cline, "", "taskcancel", O::end},

    {F::opencode, "", "chat.message", O::prompt},
    {F::opencode, "", "session.created", O::prompt},
    {F::opencode, "", "experimental.session.compacting", O::state, S::compacting},
    {F::opencode, "", "session.compacted", O::state, S::compacting},
    {F::opencode, "", "session.status", O::state, S::done},
    {F::opencode, "", "session.idle", O::state, S::done},
    {F::opencode, "", "tool.execute.before", O::gated_approval_else_activity},
    {F::opencode, "", "tool.execute.after", O::tool_result},

    {F::shared, "qwen", "stopfailure", O::stop_failure},
    {F::shared, "qwen", "posttoolusefailure", O::tool_failure},
    {F::shared, "qoder", "stopfailure", O::stop_failure},
    {F::shared, "qoder", "posttoolusefailure", O::tool_failure},
    {F::shared, "codebuddy", "stopfailure", O::stop_failure},
    {F::shared, "codebuddy", "posttoolusefailure", O::tool_failure},
    {F::shared, "kimi", "stopfailure", O::stop_failure},
    {F::shared, "kimi", "posttoolusefailure", O::tool_failure},
    {F::shared, "kimi", "permissionrequest", O::approval},
    {F::shared, "mistral", "pretooluse", O::prompt_question_gated_approval_else_activity},
    {F::shared, "mistral", "pre_tool", O::prompt_question_gated_approval_else_activity},
    {F::shared, "mistral", "tool.call", O::prompt_question_gated_approval_else_activity},
    {F::shared, "pi", "pretooluse", O::prompt_question_gated_approval_else_activity},
    {F::shared, "pi", "pre_tool", O::prompt_question_gated_approval_else_activity},
    {F::shared, "pi", "tool.call", O::prompt_question_gated_approval_else_activity},
    {F::shared, "factory", "notification", O::factory_notification},
    {F::shared, "hermes", "pre_tool_call", O::gated_approval_else_activity},
    {F::shared, "hermes", "pre_llm_call", O::prompt},
    {F::shared, "hermes", "pre_approval_request", O::approval},
    {F::shared, "hermes", "post_approval_response", O::tool_result},
    {F::shared, "hermes", "post_tool_call", O::tool_result},
    {F::shared, "hermes", "on_session_end", O::state, S::done},
    {F::shared, "hermes", "on_session_finalize", O::end},
    {F::shared, "custom", "pretooluse", O::activity},
    {F::shared, "custom", "permissionrequest", O::activity},
    {F::shared, "custom", "pre_tool", O::activity},
    {F::shared, "custom", "tool.call", O::activity},
    {F::shared, "custom", "posttooluse", O::tool_result},
    {F::shared, "custom", "post_tool", O::tool_result},
    {F::shared, "", "stop", O::state, S::done},
    {F::shared, "", "agent.end", O::state, S::done},
    {F::shared, "", "post_agent", O::state, S::done},
    {F::shared, "", "pretooluse", O::prompt_question_else_activity},
    {F::shared, "", "permissionrequest", O::prompt_question_else_activity},
    {F::shared, "", "pre_tool", O::prompt_question_else_activity},
    {F::shared, "", "tool.call", O::prompt_question_else_activity},
    {F::shared, "", "beforetool", O::activity},
    {F::shared, "", "posttooluse", O::prompt_running_else_result},
    {F::shared, "", "post_tool", O::prompt_running_else_result},
    {F::shared, "", "userpromptsubmit", O::prompt},
    {F::shared, "", "preinvocation", O::prompt},
    {F::shared, "", "sessionstart", O::prompt},
    {F::shared, "", "interrupt", O::state, S::stopped},
    {F::shared, "", "sessionend", O::end},
};

// Error codes of a failed turn and the detail the row shows for them.
struct LimitCodeRow {
  // Must be lower case, since stop_failure lowers the payload's code before comparing. The table
  // is consulted only after the failure has been classed as a limit.
  std::string_view code;
  std::string_view detail;
};
constexpr LimitCodeRow limit_codes[] = {
    {"rate_limit", "usage limit"},
    {"overloaded", "overloaded"},
    {"server_error", "server error"},
    {"billing_error", "billing"},
    {"account_on_hold", "account on hold"},
    {"invalid_request", "invalid request"},
    {"model_not_found", "model"},
    {"max_output_tokens", "output limit"},
    {"authentication_failed", "sign-in"},
    {"oauth_org_not_allowed", "account"},
    {"cloud_credential_error", "credentials"},
};

// Candidate fields for the detail text of error(), which also gives stop_failure its detail before
// limit_codes may replace it.
constexpr auto error_detail_keys = std::to_array<std::string_view>(
    {"error", "error_details", "errorDetails", "reason", "message", "last_assistant_message"});
// stop_failure looks these up one at a time and joins the values it finds, so a limit word counts
// whichever of the fields carries it.
constexpr auto stop_failure_keys = std::to_array<std::string_view>(
    {"error", "error_type", "errorType", "reason", "message", "error_code", "errorCode"});
// A narrower list than stop_failure_keys: only fields whose whole value may equal a code in
// limit_codes, without the free-text ones such as message.
constexpr auto error_code_keys = std::to_array<std::string_view>({"error", "error_type", "errorType"});
constexpr auto grok_idle_types = std::to_array<std::string_view>(
    {"", "idle", "turn_idle", "agent_idle", "idle_prompt", "session_idle"});
// Lower-case names, because shell_failed lowers the tool name first. Only tools listed here have
// their exit code examined.
constexpr auto shell_tools =
    std::to_array<std::string_view>({"bash", "shell", "run_command", "execute_command"});

// Length limit for the one-line detail of a session row; cue text gets the much larger
// cue_text_chars instead.
constexpr std::size_t detail_chars = 60;
constexpr std::size_t cue_text_chars = 500;
constexpr std::size_t option_chars = 80;
// Shorter than detail_chars so that a suffix still fits: 40 characters of tool name plus the 7 of
// " failed" make 47, below the limit of 60.
constexpr std::size_t tool_label_chars = 40;

// Serves the named constant arrays above. A braced list cannot deduce N, so inline word lists need
// the initializer_list overload below.
template <std::size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The list lives only until the call's full expression ends, which is enough because nothing from
// it is kept.
bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// For callers that treat a missing field and an empty one alike; code that must tell them apart
// uses first_field directly.
std::string field_or_empty(const Json& value, std::span<const std::string_view> keys) {
  return first_field(value, keys).value_or("");
}

// Background tasks a stop event announces.
struct BackgroundSource {
  // Name of the payload array with background tasks. The agents spell it differently, which is why
  // read_background takes the names as data.
  std::string_view tasks;
  std::string_view crons;
  // When set, a task whose status is a string other than pending or running is left out.
  bool running_tasks_only;
};
constexpr BackgroundSource claude_background{"background_tasks", "session_crons", true};
constexpr BackgroundSource grok_background{"backgroundTasks", "sessionCrons", false};

// Returns the first positive integer among four spellings of the start time, unconverted. A
// missing, non-integer, zero or negative value moves on to the next key: with startedAt 0 and
// start_time 1700 the result is 1700.
std::optional<std::uint64_t> started_at(const Json& entry) {
  for (const std::string_view key : {"startedAt"sv, "started_at"sv, "startTime"sv, "start_time"sv}) {
    const Json* value = member(entry, key);
    if (value == nullptr || !value->is_number_integer()) continue;
    // The JSON library stores signed and unsigned integers as separate kinds, and
    // is_number_integer accepts both. Reading each as its own type keeps large unsigned values
    // intact and lets negative ones be recognised and skipped.
    if (value->is_number_unsigned()) {
      const auto v = value->get<std::uint64_t>();
      if (v > 0) return v;
    } else if (const auto v = value->get<std::int64_t>(); v > 0) {
      return static_cast<std::uint64_t>(v);
    }
  }
  return std::nullopt;
}

// Collects tasks first and scheduled entries second into one list. Arrays that are missing or of
// another type are skipped, as are entries that are not objects or give no label, so the count
// covers only what can be shown.
std::optional<SessionBackground> read_background(const Json& payload, const BackgroundSource& source) {
  std::vector<SessionBackgroundItem> items;
  if (const Json* tasks = member(payload, source.tasks); tasks != nullptr && tasks->is_array()) {
    for (const Json& entry : *tasks) {
      if (!entry.is_object()) continue;
      if (source.running_tasks_only) {
        const Json* status = member(entry, "status");
        // A task without a string status is kept, since nothing says it has finished. The word is
        // trimmed and lowered first, so " Running " passes while "completed" is dropped.
        if (status != nullptr && status->is_string()) {
          const std::string word = text::ascii_lower(text::trim(status->get_ref<const std::string&>()));
          if (word != "pending" && word != "running") continue;
        }
      }
      // The label comes from the command or the description; without one there is nothing to
      // display, and the entry is not counted either.
      std::string label = short_label(first_field(entry, {"command"sv, "description"sv}).value_or(""));
      if (label.empty()) continue;
      items.push_back({std::move(label), started_at(entry), false});
    }
  }
  if (const Json* crons = member(payload, source.crons); crons != nullptr && crons->is_array()) {
    for (const Json& entry : *crons) {
      if (!entry.is_object()) continue;
      std::string label = short_label(first_field(entry, {"prompt"sv, "schedule"sv}).value_or(""));
      if (label.empty()) continue;
      // Scheduled entries carry no start time and set the last value to true, where tasks set it
      // to false.
      items.push_back({std::move(label), std::nullopt, true});
    }
  }
  // No usable entry gives an absent value rather than a background with a count of zero.
  if (items.empty()) return std::nullopt;
  SessionBackground background;
  // The count must be taken before items is moved from on the next line. The clamp keeps an
  // oversized list from wrapping when narrowed to 32 bits.
  background.count = static_cast<std::uint32_t>(std::min<std::size_t>(items.size(), UINT32_MAX));
  background.items = std::move(items);
  return background;
}

// Gives null when questions is missing, not an array or empty, so callers need just one null test.
// The result points into the input and is valid only as long as the payload is.
const Json* first_question(const Json& input) {
  const Json* questions = member(input, "questions");
  if (questions == nullptr || !questions->is_array() || questions->empty()) return nullptr;
  return &(*questions)[0];
}

// The row's detail for a question or approval.
std::string question_detail(const Json& payload) {
  // A plan tool is settled first and returns its title, so its input is not searched for
  // questions.
  if (is_tool(tool_key(payload), PromptTool::exit_plan_mode)) return plan_title(payload);
  const Json& input = tool_input(payload);
  if (const Json* questions = member(input, "questions"); questions != nullptr && questions->is_array()) {
    // Takes the first question that yields text. With an empty first entry and "Which port?"
    // second, the detail is "Which port?"; cue_text, by contrast, looks only at the first entry.
    for (const Json& entry : *questions) {
      // question_text works with the larger cue limit, and one_line then cuts its result down to
      // the row's size.
      std::string text = one_line(question_text(entry, cue_text_chars), detail_chars);
      if (!text.empty()) return text;
    }
  }
  return one_line(first_field(input, {"question"sv, "prompt"sv, "message"sv, "title"sv}).value_or(""),
                  detail_chars);
}

// Fills the cue's text from the most specific source to the least: the first question, then fields
// of the tool input, then the payload itself, and the plan body for a plan tool. An empty string
// comes back when all of them fail.
std::string cue_text(const Json& payload) {
  const Json& input = tool_input(payload);
  if (const Json* first = first_question(input)) {
    std::string text = one_line(question_text(*first, cue_text_chars), cue_text_chars);
    if (!text.empty()) return text;
  }
  // Once a field is found here the search ends, so payload-level text is used only when the tool
  // input has none of these fields.
  if (auto text = first_field(input, {"question"sv, "prompt"sv, "message"sv})) {
    return one_line(*text, cue_text_chars);
  }
  if (auto text = first_field(payload, {"message"sv, "prompt"sv})) return one_line(*text, cue_text_chars);
  // The plan comes last, after the message and prompt fields, whereas question_detail checks for
  // the plan tool first.
  if (is_tool(tool_key(payload), PromptTool::exit_plan_mode)) {
    return one_line(first_field(input, keys::plan).value_or(""), cue_text_chars);
  }
  return {};
}

// Reads options from the first question only, the one cue_text prefers, so text and choices belong
// together. Order and duplicates are kept.
std::vector<std::string> cue_options(const Json& payload) {
  std::vector<std::string> options;
  const Json* first = first_question(tool_input(payload));
  const Json* list = first == nullptr ? nullptr : member(*first, "options");
  if (list == nullptr || !list->is_array()) return options;
  for (const Json& entry : *list) {
    // An option may be an object with a label or a bare string. The list [{"label": "Yes"}, "No",
    // 3] yields "Yes" and "No"; the number is skipped because it is not a string.
    const Json* label = entry.is_object() ? member(entry, "label") : &entry;
    if (label == nullptr || !label->is_string()) continue;
    std::string text = one_line(label->get_ref<const std::string&>(), option_chars);
    if (!text.empty()) options.push_back(std::move(text));
  }
  return options;
}

// Carries out one dispatch row for one payload. It stores only a view and a reference, so it must
// not outlive either; both users create it as a temporary within a single expression. The methods
// are const and build a fresh event each time.
class Handler {
 public:
  Handler(std::string_view key, const Json& payload) : key_(key), payload_(payload) {}

  // Simple outcomes map to one helper method, the others test the tool or payload here. Nothing
  // means the payload calls for no change, which differs from an event that only leaves the state
  // alone through keep_state.
  LiveUpdate run(const DispatchRow& row) const {
    switch (row.outcome) {
      case O::state: return with_delta(event(row.state), row.delta);
      case O::prompt: return prompt();
      case O::activity: return activity();
      case O::activity_or_running: return event(tool_activity_state(payload_).value_or(S::running));
      case O::tool_result: return tool_result();
      case O::tool_failure: return tool_failure();
      case O::stop_failure: return stop_failure();
      case O::error: return error(S::error);
      case O::blocked: return error(S::blocked);
      case O::question: return question(false);
      case O::question_with_cue: return question(true);
      case O::approval: return approval();
      case O::helper_start: return helper(+1);
      case O::helper_stop: return helper(-1);
      case O::task: return with_delta(task(), row.delta);
      case O::elicitation: return elicitation();
      case O::end: return end();
      case O::nothing: return update::Nothing{};

      case O::prompt_question_else_activity:
        return payload_is_prompt_tool(payload_) ? question(false) : activity();
      case O::strict_prompt_question_else_activity:
        return strict_prompt_tool() ? question(false) : activity();
      case O::strict_prompt_question_else_nothing:
        // The explicit LiveUpdate is needed because the two branches have unrelated types, and the
        // conditional operator must find a common one.
        return strict_prompt_tool() ? question(false) : LiveUpdate{update::Nothing{}};
      case O::prompt_running_else_result:
        // When a question tool completes, the agent is working again, so this reports running and
        // skips the counters and keep_state that tool_result would set.
        return payload_is_prompt_tool(payload_) ? event(S::running) : tool_result();
      case O::strict_prompt_running_else_result:
        return strict_prompt_tool() ? event(S::running) : tool_result();
      case O::gated_approval_else_activity:
        return is_gated_tool(payload_) ? approval() : activity();
      case O::prompt_question_gated_approval_else_activity:
        // The question test comes before the gate test, so a tool that satisfies both is shown as
        // a question and not as an approval.
        if (payload_is_prompt_tool(payload_)) return question(false);
        return is_gated_tool(payload_) ? approval() : activity();

      case O::claude_stop: return stop_with_background(claude_background);
      case O::claude_notification: {
        const std::string type = notification_type(payload_);
        if (one_of(type, {"idle_prompt", "idle"})) return event(S::done);
        // Sets the state without a cue, in line with question(), which withholds cues for claude
        // as well.
        if (one_of(type, {"elicitation_dialog", "permission_prompt"})) return event(S::question);
        return update::Nothing{};
      }
      case O::cursor_status_else_done:
        // A result state found in the payload takes precedence; done is only the fallback for a
        // stop that does not report one.
        return event(result_state(payload_).value_or(S::done));
      case O::cursor_status_else_end:
        // A session end with a result state is reported as an event with that state, and only one
        // without it produces End.
        if (const auto state = result_state(payload_)) return event(*state);
        return end();
      case O::cursor_helper_stop:
        // A helper that reports a result passes that state on while the helper count still falls
        // by one. Unlike helper(), this branch does not set keep_state itself.
        if (const auto state = result_state(payload_)) {
          LiveEvent e = event(*state);
          e.helpers = -1;
          return e;
        }
        return helper(-1);
      case O::gemini_before_tool:
        if (in_set(gemini_prompt_tools, tool_key(payload_))) return question(true);
        return is_gated_tool(payload_) ? approval() : activity();
      case O::gemini_after_tool:
        if (in_set(gemini_prompt_tools, tool_key(payload_))) return event(S::running);
        return tool_result();
      case O::gemini_notification: {
        // Other notification types are ignored, so the fixed detail below is shown only for a
        // pending tool permission.
        if (notification_type(payload_) != "toolpermission") return update::Nothing{};
        LiveEvent e = event(S::question);
        e.detail = "waiting for you in Gemini";
        e.cue = build_cue(key_, payload_, S::question);
        return e;
      }
      case O::codex_stop: {
        LiveEvent e = event(S::done);
        // Codex is the only agent here whose done event carries this flag, so whoever consumes the
        // update has to honour it separately from the state.
        e.keep_question = true;
        return e;
      }
      case O::codex_pre_tool:
        if (is_tool(tool_key(payload_), PromptTool::request_user_input_async)) return question(false);
        // A tool with no known activity is still reported as running, where activity() would
        // return Nothing and drop the event.
        return event(tool_activity_state(payload_).value_or(S::running));
      case O::codex_post_tool:
        if (is_tool(tool_key(payload_), PromptTool::request_user_input_async)) {
          // The tool test accepts more than one name, and the raw name tells them apart. A name
          // ending in "_async" goes through tool_result, which sets keep_state; the others report
          // running outright.
          if (text::ascii_lower(tool_name(payload_)).ends_with("_async")) return tool_result();
          return event(S::running);
        }
        // A shell command can finish and still have failed, so the exit code is checked before the
        // call is counted as a result.
        return shell_failed() ? error(S::error) : tool_result();
      case O::grok_stop: {
        const Json* reason = member(payload_, "reason");
        // A missing or null reason and "end_turn" are treated as a normal end of turn, and only
        // then is the background list read. Any other reason gives done without setting
        // replace_background.
        if (reason == nullptr || reason->is_null() || (reason->is_string() && *reason == "end_turn")) {
          return stop_with_background(grok_background);
        }
        return event(S::done);
      }
      case O::grok_notification: {
        if (!one_of(notification_type(payload_), grok_idle_types)) return update::Nothing{};
        LiveEvent e = event(S::stopped);
        // Set only for this outcome: the idle notice asks for a stop on condition, instead of the
        // unconditional stopped state that an interrupt row gives.
        e.stop_if_active = true;
        e.detail.clear();
        return e;
      }
      case O::copilot_pre_tool:
        // Passing true forces the cue, which question() would otherwise withhold for copilot's own
        // question tools. The permission request for the same tool passes false and therefore adds
        // none.
        return ask_user_tool() ? question(true) : activity();
      case O::copilot_permission:
        return ask_user_tool() ? question(false) : LiveUpdate{update::Nothing{}};
      case O::copilot_post_tool:
        return ask_user_tool() ? event(S::running) : tool_result();
      case O::copilot_notification: {
        const std::string type = notification_type(payload_);
        if (type == "agent_idle") return event(S::done);
        if (one_of(type, {"elicitation_dialog", "permission_prompt"})) return question_state_with_cue();
        return update::Nothing{};
      }
      case O::copilot_session_end: {
        const std::string reason = first_field(payload_, {"reason"sv}).value_or("");
        // Reasons are compared exactly and without lowering case. "abort" gives stopped and
        // "timeout" gives error, while an absent or different reason ends the session.
        if (one_of(reason, {"user_exit", "abort"})) return event(S::stopped);
        if (one_of(reason, {"timeout", "error"})) return event(S::error);
        return end();
      }
      case O::antigravity_pre_tool: {
        const std::string tool = tool_key(payload_);
        if (is_tool(tool, PromptTool::ask_question)) return question(false);
        if (is_tool(tool, PromptTool::ask_permission)) return approval();
        return activity();
      }
      case O::antigravity_post_tool:
        // The error test has to come first, or a failed question tool would be reported as
        // running.
        if (has_error()) return error(S::error);
        if (in_set(antigravity_prompt_tools, tool_key(payload_))) return event(S::running);
        return tool_result();
      case O::antigravity_stop: {
        if (has_error()) return error(S::error);
        LiveEvent e = event(S::done);
        // Set whether or not the agent is fully idle, so a stop with no background attached still
        // replaces the earlier one.
        e.replace_background = true;
        // Only a JSON false matches. A missing fullyIdle, or the string "false", leaves the
        // background absent.
        if (const Json* idle = member(payload_, "fullyIdle"); idle != nullptr && *idle == false) {
          e.background = SessionBackground{0, std::nullopt, true};
        }
        return e;
      }
      case O::cline_pre_tool:
        // Approval is raised only when the payload names the command line as its surface; for
        // other surfaces a gated tool is reported as ordinary activity.
        return cline_cli() && is_gated_tool(payload_) ? approval() : activity();
      case O::cline_post_tool: {
        const Json* nested = member(payload_, "postToolUse");
        // Accepts a null holder so that the optional postToolUse object can be passed unchecked.
        // Only an explicit success of false counts as failure; a missing field does not.
        const auto failed = [](const Json* holder) {
          const Json* success = holder == nullptr ? nullptr : member(*holder, "success");
          return success != nullptr && *success == false;
        };
        // Either level can report the failure, so success true at the top does not hide a false
        // inside postToolUse.
        return failed(&payload_) || failed(nested) ? error(S::error) : tool_result();
      }
      case O::factory_notification: {
        const std::string type = notification_type(payload_);
        if (type == "permission_prompt") return approval();
        if (type == "idle_prompt") {
          LiveEvent e = event(S::stopped);
          // Drops any detail that build_live_event supplied, so an idle session does not keep
          // showing one.
          e.detail.clear();
          return e;
        }
        if (type == "elicitation_dialog") return question_state_with_cue();
        return update::Nothing{};
      }
    }
    return update::Nothing{};
  }

  // Public because waiting_card_event needs the same test. Case is ignored, so "CLI" matches, and
  // a payload with neither field counts as not the command line.
  bool cline_cli() const {
    return text::ascii_lower(first_field(payload_, {"surface"sv, "client"sv}).value_or("")) == "cli";
  }

 private:
  // Common starting point for the handlers: build_live_event fills the event, and the callers then
  // overwrite only the parts that differ.
  LiveEvent event(SessionState state, bool take_prompt = false) const {
    return build_live_event(key_, payload_, state, take_prompt);
  }

  // Takes the event by value and adds to the counter instead of assigning it, so anything already
  // counted is kept.
  static LiveEvent with_delta(LiveEvent e, Delta delta) {
    switch (delta) {
      case Delta::none: break;
      case Delta::files: e.files += 1; break;
      case Delta::commands: e.commands += 1; break;
      case Delta::tasks_total: e.tasks_total += 1; break;
      case Delta::tasks_done: e.tasks_done += 1; break;
    }
    return e;
  }

  // Returns Nothing for a tool without a known activity, so an unfamiliar tool leaves the session
  // as it was.
  LiveUpdate activity() const {
    if (const auto state = tool_activity_state(payload_)) return event(*state);
    return update::Nothing{};
  }

  // The only event here built with take_prompt set.
  LiveEvent prompt() const { return event(S::thinking, true); }

  LiveUpdate end() const { return update::End{session_key(key_, payload_)}; }

  bool strict_prompt_tool() const { return in_set(strict_prompt_tools, tool_key(payload_)); }
  bool ask_user_tool() const { return in_set(ask_user_tools, tool_key(payload_)); }

  // Reports a finished tool call. A write adds one to files and may get an edit summary, a command
  // adds one to commands, and other activities change no counter. An unknown tool falls back to
  // running. The state is marked with keep_state because a completed call should not by itself
  // decide what the session is doing.
  LiveEvent tool_result() const {
    const auto activity = tool_activity(payload_);
    LiveEvent e = event(activity ? activity_state(*activity) : S::running);
    e.keep_state = true;
    if (activity == ToolActivity::writing) {
      e.files += 1;
      edit_detail(e);
    } else if (activity == ToolActivity::running) {
      e.commands += 1;
    }
    return e;
  }

  // "{file} +{added} −{removed}" when the tool input or the payload holds the edit.
  void edit_detail(LiveEvent& e) const {
    // An edit is recognised by a string under one of the old or new text keys, or by an edits
    // array. One side is enough, so a pure insertion qualifies.
    const auto holds_edit = [](const Json& value) {
      const auto has_string = [&](std::span<const std::string_view> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](std::string_view key) {
          const Json* v = member(value, key);
          return v != nullptr && v->is_string();
        });
      };
      const Json* edits = member(value, "edits");
      return has_string(keys::old_text) || has_string(keys::new_text) || (edits != nullptr && edits->is_array());
    };
    const Json& input = tool_input(payload_);
    // The tool input is preferred, and the payload is used only when the input holds no edit. With
    // neither, the detail from build_live_event stays.
    const Json* source = holds_edit(input) ? &input : holds_edit(payload_) ? &payload_ : nullptr;
    if (source == nullptr) return;
    // The file name is looked up on its own, so it can come from the input even when the edit was
    // found in the payload. Without a name no summary is written.
    std::string file = file_text(input);
    if (file.empty()) file = file_text(payload_);
    if (file.empty()) return;
    std::size_t added = 0;
    std::size_t removed = 0;
    // An edits array replaces the top-level texts instead of adding to them, so no edit is counted
    // twice. Entries with 3 new and 1 old lines and with 2 new and 2 old lines give +5 −3.
    if (const Json* edits = member(*source, "edits"); edits != nullptr && edits->is_array()) {
      for (const Json& entry : *edits) {
        const auto counts = edit_line_counts(entry);
        added += counts.new_lines;
        removed += counts.old_lines;
      }
    } else {
      const auto counts = edit_line_counts(*source);
      added = counts.new_lines;
      removed = counts.old_lines;
    }
    e.detail = file + " +" + std::to_string(added) + " \u2212" + std::to_string(removed);
  }

  // A failed tool does not end the turn, so the state remains running and only the detail mentions
  // the failure. An interrupt is the exception and gives stopped.
  LiveEvent tool_failure() const {
    if (is_true("is_interrupt") || is_true("isInterrupt")) return event(S::stopped);
    LiveEvent e = event(S::running);
    const std::string name(text::trim(tool_name(payload_)));
    // Names with a colon, slash, backslash or space are replaced by a general text: "Bash" gives
    // "Bash failed", but "db:query" gives "tool failed". An empty name is treated the same way.
    const bool plain = !name.empty() && name.find_first_of(":/\\ ") == std::string::npos;
    e.detail = one_line(plain ? one_line(name, tool_label_chars) + " failed" : "tool failed", detail_chars);
    return e;
  }

  // Separates usage limits from other failures of a turn. An error of "rate_limit" with the
  // message "Try later" is joined to "rate_limit try later", which contains a limit word and so
  // gives the limit state.
  LiveEvent stop_failure() const {
    std::string joined;
    for (const std::string_view key : stop_failure_keys) {
      if (auto value = first_field(payload_, {key})) {
        if (!joined.empty()) joined += ' ';
        joined += *value;
      }
    }
    joined = text::ascii_lower(joined);
    // These are substring searches over the joined text, so a longer code such as
    // "insufficient_quota" is caught too.
    const bool limited = joined.find("rate_limit") != std::string::npos ||
                         joined.find("billing_error") != std::string::npos ||
                         joined.find("quota") != std::string::npos;
    if (!limited) return error(S::error);
    LiveEvent e = error(S::limit);
    const std::string code = text::ascii_lower(field_or_empty(payload_, error_code_keys));
    // A code found in the table replaces the raw text, turning "rate_limit" into "usage limit".
    // Without an exact match, the detail set by error() remains.
    for (const auto& row : limit_codes) {
      if (row.code == code) e.detail = std::string(row.detail);
    }
    return e;
  }

  // Shared by the error, blocked and limit states. The detail is overwritten even when no field is
  // found, which leaves it empty.
  LiveEvent error(SessionState state) const {
    LiveEvent e = event(state);
    e.detail = one_line(field_or_empty(payload_, error_detail_keys), detail_chars);
    return e;
  }

  // Reports that the agent is asking something. The detail is set in every case, but the cue is
  // left out for claude, for grok's ask_user_question and for copilot's question tools, unless
  // always_cue overrides that.
  LiveEvent question(bool always_cue) const {
    LiveEvent e = event(S::question);
    e.detail = question_detail(payload_);
    const std::string tool = tool_key(payload_);
    const bool no_cue = key_ == "claude" || (key_ == "grok" && is_tool(tool, PromptTool::ask_user_question)) ||
                        (key_ == "copilot" && in_set(ask_user_tools, tool));
    if (always_cue || !no_cue) e.cue = build_cue(key_, payload_, S::question);
    return e;
  }

  // A notification that the agent waits for an answer: the word and a cue.
  LiveEvent question_state_with_cue() const {
    LiveEvent e = event(S::question);
    e.cue = build_cue(key_, payload_, S::question);
    return e;
  }

  // Uses the waiting state, which makes build_cue label the cue "approval" instead of "question",
  // except for a plan tool.
  LiveEvent approval() const {
    LiveEvent e = event(S::waiting);
    e.detail = question_detail(payload_);
    e.cue = build_cue(key_, payload_, S::waiting);
    return e;
  }

  // Changes the helper count by +1 or -1. Since keep_state is set and the detail cleared, the
  // thinking state passed in is only a nominal value.
  LiveEvent helper(std::int32_t delta) const {
    LiveEvent e = event(S::thinking);
    e.keep_state = true;
    e.detail.clear();
    e.helpers = delta;
    return e;
  }

  // Carries the task's subject; the counter is added afterwards by run, which applies the row's
  // delta to the returned event.
  LiveEvent task() const {
    LiveEvent e = event(S::thinking);
    e.keep_state = true;
    e.detail = one_line(first_field(payload_, {"task_subject"sv, "taskSubject"sv}).value_or(""), detail_chars);
    return e;
  }

  LiveEvent elicitation() const {
    LiveEvent e = event(S::question);
    const std::string text = first_field(payload_, {"message"sv, "prompt"sv}).value_or("");
    // In url mode the text stands alone, without the hint to answer in Claude. In other modes
    // "Pick a region" becomes "Pick a region · answer in Claude", and an empty text leaves just
    // the hint.
    if (elicitation_mode(payload_) == "url") {
      e.detail = one_line(text, detail_chars);
    } else if (!text.empty()) {
      e.detail = one_line(text + " \u00b7 answer in Claude", detail_chars);
    } else {
      e.detail = "answer in Claude";
    }
    return e;
  }

  LiveEvent stop_with_background(const BackgroundSource& source) const {
    LiveEvent e = event(S::done);
    // Set even when read_background finds nothing, so the event states that the background is now
    // empty rather than leaving it unmentioned.
    e.replace_background = true;
    e.background = read_background(payload_, source);
    return e;
  }

  // Accepts only a JSON boolean; the string "true" and the number 1 both give false.
  bool is_true(std::string_view key) const {
    const Json* value = member(payload_, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
  }

  // Null and blank strings mean no error, because an agent may send the field on success too. A
  // value of any other type counts as an error.
  bool has_error() const {
    const Json* value = member(payload_, "error");
    if (value == nullptr || value->is_null()) return false;
    return !value->is_string() || !text::is_blank(value->get_ref<const std::string&>());
  }

  // Looks for an integer exit_code in tool_response, then toolResponse, and after that for
  // exitCode on the payload itself. The first integer found decides, so a 0 in the response wins
  // over a 1 outside it. With no code at all the command is not considered failed.
  bool shell_failed() const {
    if (!one_of(text::ascii_lower(tool_name(payload_)), shell_tools)) return false;
    const Json* code = nullptr;
    for (const std::string_view holder : {"tool_response"sv, "toolResponse"sv}) {
      const Json* response = member(payload_, holder);
      const Json* candidate = response == nullptr ? nullptr : member(*response, "exit_code");
      if (candidate != nullptr && candidate->is_number_integer()) {
        code = candidate;
        break;
      }
    }
    if (code == nullptr) {
      const Json* candidate = member(payload_, "exitCode");
      if (candidate != nullptr && candidate->is_number_integer()) code = candidate;
    }
    if (code == nullptr) return false;
    // Any nonzero code is a failure, negative ones included, so each kind is read as its own
    // integer type.
    return code->is_number_unsigned() ? code->get<std::uint64_t>() != 0 : code->get<std::int64_t>() != 0;
  }

  // Has to be the canonical key, since question() compares it with literal names; both places that
  // create a Handler pass it in that form.
  std::string_view key_;
  const Json& payload_;
};

std::optional<Family> family_of(std::string_view key) {
  for (const auto& row : families) {
    if (row.key == key) return row.family;
  }
  return std::nullopt;
}

}  // namespace

// Builds the prompt for the user's attention, for the waiting and question states only; any other
// state gives no value, so callers can pass a state unchecked.
std::optional<SessionCue> build_cue(std::string_view agent_key, const Json& payload, SessionState state) {
  std::string_view kind;
  if (state != S::waiting && state != S::question) return std::nullopt;
  // A plan gets its own kind whichever of the two states led here.
  if (is_tool(tool_key(payload), PromptTool::exit_plan_mode)) {
    kind = "plan";
  } else {
    kind = state == S::waiting ? "approval" : "question";
  }
  SessionCue cue;
  cue.kind = std::string(kind);
  cue.agent = std::string(live::canonical_agent_key(agent_key));
  cue.text = cue_text(payload);
  cue.options = cue_options(payload);
  // Cues built here do not offer an answer in place; the jump target is the session they came
  // from.
  cue.can_answer = false;
  cue.jump_target = session_key(agent_key, payload);
  return cue;
}

// Gives Nothing when the agent has no family or no row fits its event. As an example,
// "session.idle" from kilo resolves to the opencode family and returns a done event.
LiveUpdate event_status(std::string_view agent_id, const Json& payload) {
  const std::string_view key = canonical_agent_key(agent_id);
  const auto family = family_of(key);
  if (!family) return update::Nothing{};
  const std::string event = event_name(payload);
  // Table order is part of the logic. A "pretooluse" from custom stops at its own activity row;
  // placed after the general shared row, it would be tested for question tools instead.
  for (const auto& row : dispatch_rows) {
    if (row.family != *family || row.event != event) continue;
    if (!row.agent.empty() && row.agent != key) continue;
    return Handler(key, payload).run(row);
  }
  return update::Nothing{};
}

// Makes the event for a waiting card without consulting the dispatch table or the payload's event
// name. Agents outside the list below get the plain event from build_live_event, with no cue added
// here.
LiveEvent waiting_card_event(std::string_view agent_key, const Json& payload) {
  LiveEvent e = build_live_event(agent_key, payload, S::waiting, false);
  const std::string_view key = canonical_agent_key(agent_key);
  // The names are compared with the canonical key, so aliases work. Cline qualifies only on the
  // command line, the same condition under which its gated tools raise an approval.
  const bool with_cue = one_of(key, {"opencode", "kilo", "kiro", "devin"}) ||
                        (key == "cline" && Handler(key, payload).cline_cli());
  if (with_cue) {
    e.detail = question_detail(payload);
    e.cue = build_cue(agent_key, payload, S::waiting);
  }
  return e;
}

}  // namespace tamboa::live
