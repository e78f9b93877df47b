/*
 * Carries one hook call from its arguments to process exit. program_main sets up the process, run
 * settles the command line and the start time, and run_steps reads, decodes, parses and prepares
 * the payload before it asks or notifies the bridge. HookRun gathers what is measured on the way
 * and RunEnd holds the result, so early ends and full runs share the same closing path. That path
 * is log_summary and then write_reply, which prints the reply, flushes the logs and exits.
 */
#include "desktop/native/hook_mode/run.hpp"

#include "adapters/command/fallback_reply.hpp"
#include "platform/json_text.hpp"
#include "adapters/live/outcome.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/payload_texts.hpp"
#include "adapters/live/text_shapers.hpp"
#include "adapters/live/timestamps.hpp"
#include "adapters/live/waits_for_decision.hpp"
#include "platform/text.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_text.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/hook_mode/caller.hpp"
#include "desktop/native/hook_mode/command_line.hpp"
#include "desktop/native/hook_mode/prepare_payload.hpp"
#include "desktop/native/hook_mode/reply_output.hpp"
#include "desktop/native/hook_mode/run_logs.hpp"
#include "desktop/native/hook_mode/terminal_sessions.hpp"
#include "platform/process.hpp"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <algorithm>

namespace tamboa::hook_mode {
namespace {

using live::Outcome;

std::uint64_t ms_since(Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // Clamped before the cast, since -1 as an unsigned value would be logged as
  // 18446744073709551615.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::int64_t unix_ms_now() { return static_cast<std::int64_t>(live::now_ms()); }

void log_start_lag() {
  const auto created = platform::own_start_unix_ms();
  if (!created || *created < 0) return;
  // The wall clock can be set back after the process began, so the lag is held at 0: created at
  // 1000 and read at 1040 gives 40, read at 990 gives 0.
  const auto lag = std::max<std::int64_t>(0, unix_ms_now() - *created);
  diag::append_hooks_log("hook-start lag_ms=" + std::to_string(lag));
}

// Without an absolute configuration folder the bridge counts as not
// answering; say so once where someone will look, when logs have a home.
void note_missing_config_dir() {
  if (diag::config_dir() || !diag::log_dir()) return;
  diag::append_hooks_log("config-dir none: no absolute TAM_BOA_CONFIG_DIR, XDG_CONFIG_HOME or HOME; the bridge is treated as not answering");
}

// For runs that end before the bridge is contacted: reached stays false and hold_ms stays 0. The
// reply must be built before the payload is moved into the result, because it reads the payload.
RunEnd early_end(const HookRun& record, nlohmann::json payload, bool parsed, Outcome outcome) {
  RunEnd end;
  end.reply = command::pass_through_reply(record.agent, payload);
  end.payload = std::move(payload);
  end.parsed = parsed;
  end.outcome = live::outcome_word(outcome);
  return end;
}

}  // namespace

std::string caller_line_name(std::string_view parent) {
  std::string name = image_file_name(parent);
  // A name that still holds a colon or a slash after image_file_name is not a plain file name and
  // shows as none. Only the log line uses this form; the record keeps the parent as the caller
  // lookup gave it.
  if (name.empty() || name.find_first_of(":\\/") != std::string::npos) return "none";
  return name;
}

RunEnd run_steps(HookRun& record, const CommandLine& line, const RunOptions& options) {
  record.agent = command::agent_from_alias(line.agent_text);
  record.hint = line.hint;
  const std::string agent_id(command::agent_id(record.agent));

  const auto read_start = Clock::now();
  record.stdin_bytes = read_stdin();
  // Covers reading standard input alone, so a sender that is slow to close its pipe shows up here
  // and not in reply_ms.
  record.recv_ms = ms_since(read_start);

  // Only the Claude hook looks for a Cursor process above it (payload
  // preparation); every other run logs the parent and grandparent alone.
  const Caller caller =
      identify_caller(record.agent == CommandAgent::claude ? max_ancestors : logged_ancestors);
  record.parent = caller.parent;
  record.grandparent = caller.grandparent;
  record.cmdline = caller.cmdline;
  diag::append_hooks_log("hook parent=" + caller_line_name(caller.parent) + " agent=" + agent_id);

  auto decoded = decode_payload(record.stdin_bytes);
  auto fixed = fix_payload_encoding(std::move(decoded.text), decoded.encoding, caller.payload_file);
  record.stdin_encoding = fixed.encoding;
  record.encoding_fix = fixed.fix;

  // Set before the parse can fail, because log_summary measures from it on the early paths too.
  record.parse_start = Clock::now();
  auto parsed = json_text::parse(fixed.text);
  // A text that does not parse still gets a pass-through reply, built from a null payload.
  if (!parsed) return early_end(record, nullptr, false, Outcome::ignored_unknown);
  nlohmann::json payload = std::move(*parsed);

  const auto prepared = prepare_payload(payload, record.agent, line.hint, line.source, caller.ancestors);
  if (prepared.early_outcome) return early_end(record, std::move(payload), true, *prepared.early_outcome);

  // Built after prepare_payload so that an event name or source added there is in the payload it
  // is given.
  const auto body = command_body(line.agent_text, payload);
  const bool waits = live::waits_for_decision(agent_id, payload);
  const auto wall_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(0, unix_ms_now()));
  // Taken before the endpoint lookup, so the start handed to ask_bridge lies ahead of any time
  // that lookup costs.
  const auto request_start = Clock::now();
  const auto endpoint = bridge_endpoint();

  RunEnd end;
  end.parsed = true;
  // A waiting event takes its reply, outcome and hold time from ask_bridge. For other events the
  // reply is a pass-through whether or not the bridge was reached; only the outcome word tells the
  // two cases apart.
  if (waits) {
    auto asked = ask_bridge(record.agent, body, payload, request_start, endpoint, options.limits);
    end.reply = std::move(asked.reply);
    end.outcome = std::move(asked.outcome);
    end.reached = asked.reached;
    end.hold_ms = asked.hold_ms;
  } else {
    end.reached = notify_bridge(body, endpoint, options.limits);
    end.outcome = live::outcome_word(end.reached ? Outcome::lifecycle : Outcome::app_closed);
    end.reply = command::pass_through_reply(record.agent, payload);
  }

  // The trace files and the terminal entry are written before the reply is printed, so time spent
  // here delays the agent. Runs that ended early never get this far and leave neither.
  payload_log(record.agent, payload);
  invocation_log(record.agent, wall_ms);
  if (const auto dir = diag::config_dir()) {
    jump::record_terminal_session(dir->string(), agent_id, prepared.session_id, jump::caller_terminal_env(),
                                  {.note = [](std::string_view l) { diag::append_hooks_log(l); }});
  }
  // Moved only now, since the pass-through reply and the payload trace above still read it.
  end.payload = std::move(payload);
  return end;
}

void log_summary(const HookRun& record, const RunEnd& end) {
  const std::string agent_id(command::agent_id(record.agent));
  const std::string agent_token(live::log_token(agent_id));
  const auto fields = live::payload_log_fields(end.payload);
  const std::string& event = fields.event;
  const std::string& tool = fields.tool;

  // A payload without a usable timestamp gets no hook-recv line, and one stamped ahead of this
  // machine's clock shows a lag of 0.
  if (end.parsed && end.payload.is_object() && end.payload.contains("timestamp")) {
    const auto at = live::parse_timestamp(end.payload);
    if (at && *at >= 0) {
      const auto lag = std::max<std::int64_t>(0, unix_ms_now() - *at);
      diag::append_hooks_log("hook-recv agent=" + agent_id + " lag_ms=" + std::to_string(lag));
    }
  }
  if (record.agent == CommandAgent::codex) {
    // Compared in lower case, so PreToolUse and preToolUse both match.
    const auto lower = text::ascii_lower(event);
    if (lower == "pretooluse" || lower == "posttooluse") {
      diag::append_hooks_log("hook tool agent=codex event=" + std::string(live::log_token(event)) +
                             " tool=" + std::string(live::log_token(tool)));
    }
  }
  // Read once so that both closing lines show the same figure. It counts from parse_start, which
  // leaves out reading standard input but includes any hold by the bridge.
  const auto reply_ms = std::to_string(ms_since(record.parse_start));
  diag::append_hooks_log("agent=" + agent_id + " event=" + event + " recv_ms=" + std::to_string(record.recv_ms) +
                         " reply_ms=" + reply_ms + " hold_ms=" + std::to_string(end.hold_ms));
  const auto shown = outcome_log(end.outcome);
  diag::append_hooks_log(diag::timestamp() + " agent=" + agent_token + " event=" + event + " result=" +
                         std::string(shown.word) + std::string(shown.code) + " elapsed_ms=" + reply_ms);

  write_reply(end.reply, agent_id, event, record.run_start);
}

void write_reply(const HookReply& reply, std::string_view agent_id, std::string_view event,
                 Clock::time_point run_start) {
  // The reply goes out before the log flush, so the agent has its bytes without waiting for the
  // log writer. The ms logged next counts from run_start and so, unlike reply_ms, includes reading
  // standard input.
  write_streams(reply.stdout_text, reply.stderr_text);
  diag::append_hooks_log("hook-reply agent=" + std::string(live::log_token(agent_id)) +
                         " event=" + std::string(live::log_token(event)) +
                         " bytes=" + std::to_string(reply.stdout_text.size()) + " ms=" + std::to_string(ms_since(run_start)));
  // std::_Exit runs no exit handlers or static destructors, so lines still queued could be lost
  // without this flush.
  diag::flush_logs();
  // The log writer thread is still running; leave without tearing it down.
  std::_Exit(process_exit_code(reply.exit_code));
}

void run(const std::vector<std::string>& args, const RunOptions& options) {
  const auto line = read_command_line(args, std::getenv("TAM_BOA_HOOK"));
  if (!line) std::_Exit(0);
  if (options.install_crash_hook != nullptr) options.install_crash_hook();
  HookRun record;
  record.run_start = Clock::now();
  log_start_lag();
  note_missing_config_dir();
  const RunEnd end = run_steps(record, *line, options);
  log_summary(record, end);
}

void program_main(int argc, char** argv, const RunOptions& options) {
  // One short run: its few log lines go out together at the end.
  diag::write_process_logs_at_flush();
  hold_standard_streams();
  // A reply to an agent that already closed its pipe must not kill the run.
  std::signal(SIGPIPE, SIG_IGN);
  // Skips the program name: argc 3 gives two arguments. With argc 0 the range is empty instead of
  // starting past its end.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (entry_rule(args, std::getenv("TAM_BOA_HOOK")) == Entry::silent_exit) std::_Exit(0);
  run(args, options);
}

}  // namespace tamboa::hook_mode
