#pragma once
// One hook run from start to exit: the agent, the payload, the caller, the
// bridge (asked or only told), the terminal, the closing log lines and the
// reply in the agent's own format. The hook program and the desktop
// program's hook mode both end here.
#include "adapters/agent_vocabulary.hpp"
#include "adapters/command/hook_reply.hpp"
#include "desktop/native/hook_mode/bridge_client.hpp"
#include "desktop/native/hook_mode/command_line.hpp"
#include "desktop/native/hook_mode/payload_intake.hpp"

// Holds JSON values, so the whole type is needed here.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::hook_mode {

using Clock = std::chrono::steady_clock;

// What the closing step learns of a run.
struct HookRun {
  CommandAgent agent = CommandAgent::other;
  Clock::time_point parse_start;
  std::uint64_t recv_ms = 0;
  std::optional<std::string> hint;
  std::string parent = "none";
  std::string grandparent = "none";
  std::string cmdline = "none";
  std::string stdin_bytes;
  StdinEncoding stdin_encoding = StdinEncoding::empty;
  EncodingFix encoding_fix = EncodingFix::none;
  Clock::time_point run_start;
};

// How a run ended, before the closing step prints it.
struct RunEnd {
  nlohmann::json payload;
  bool parsed = false;
  bool reached = false;
  std::string outcome;
  HookReply reply;
  std::uint64_t hold_ms = 0;
};

struct RunOptions {
  BridgeLimits limits;
  // The crash hook of the program that runs the sequence (the hook
  // program's or the desktop program's), installed once the agent is
  // settled; none leaves failures unreported.
  void (*install_crash_hook)() = nullptr;
};

// The parent name as the caller line shows it.
std::string caller_line_name(std::string_view parent);

// Every step up to the closing one; returns instead of exiting so the
// sequence can be driven in-process.
RunEnd run_steps(HookRun& record, const CommandLine& line, const RunOptions& options);

// Queues the closing hooks.log lines, then prints the reply and exits.
[[noreturn]] void log_summary(const HookRun& record, const RunEnd& end);

// Prints the reply, logs hook-reply, waits (bounded) for the log writer
// and exits with the reply's code.
[[noreturn]] void write_reply(const HookReply& reply, std::string_view agent_id, std::string_view event,
                              Clock::time_point run_start);

// Silent exit 0 when the command line and TAM_BOA_HOOK name no agent.
[[noreturn]] void run(const std::vector<std::string>& args, const RunOptions& options = {});
[[noreturn]] void program_main(int argc, char** argv, const RunOptions& options = {});

}  // namespace tamboa::hook_mode
