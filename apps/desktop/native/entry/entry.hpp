#pragma once
// The desktop program's entry: which of its uses a start is. The first
// step of the table that applies decides; the special modes end the
// process with their own exit code, everything else starts the
// application (after waiting for an earlier copy and setting the
// self-test switches when asked to).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamboa::main {

enum class Mode { statusline, hook, remove_hooks, finish_update, finish_rollback, application };

// A switch and the argument right after it.
using ArgPair = std::pair<std::string_view, std::string_view>;

// The first adjacent pair whose first member is the switch (whole
// argument, byte for byte); nothing when it is absent or only last.
std::optional<ArgPair> find_mode_arg(const std::vector<std::string>& args, std::string_view switch_name);

// The pair's value as a process id: decimal digits with at most one
// leading '+', at most 4294967295; nothing for anything else.
std::optional<std::uint32_t> parse_count_arg(const ArgPair& pair);

inline constexpr std::string_view statusline_switch = "--claude-statusline";
inline constexpr std::string_view remove_hooks_switch = "--remove-agent-hooks";
inline constexpr std::string_view finish_update_switch = "--finish-update";
inline constexpr std::string_view finish_rollback_switch = "--finish-rollback";
inline constexpr std::string_view wait_for_switch = "--wait-for";
inline constexpr std::string_view selftest_switch = "--selftest";

// The special modes in the order they are tested. An empty switch stands
// for the hook rule: TAM_BOA_HOOK naming a run, or "-e" first.
struct ModeStep {
  Mode mode;
  std::string_view switch_name;
};
inline constexpr std::array<ModeStep, 5> mode_steps = {{
    {Mode::statusline, statusline_switch},
    {Mode::hook, ""},
    {Mode::remove_hooks, remove_hooks_switch},
    {Mode::finish_update, finish_update_switch},
    {Mode::finish_rollback, finish_rollback_switch},
}};

Mode decide_mode(const std::vector<std::string>& args, const char* hook_env);

// The environment that --selftest sets, in this order.
struct EnvSetting {
  const char* name;
  const char* value;
};
inline constexpr std::array<EnvSetting, 3> selftest_environment = {{
    {"TAM_BOA_OPEN", "settings"},
    {"TAM_BOA_SETTINGS_SECTION", "agents"},
    {"TAM_BOA_SELFTEST", "1"},
}};

// What each step does; the program passes the real ones, tests record.
struct EntryActions {
  std::function<void()> statusline;
  std::function<int()> hook_run;  // the real one never returns
  std::function<void()> remove_all_hooks;
  std::function<int(std::uint32_t)> finish_update;
  std::function<int(std::uint32_t)> finish_rollback;
  // Called only for an id that is neither 0 nor the program's own.
  std::function<void(std::uint32_t)> wait_for_process;
  std::function<bool(const char* name, const char* value)> set_env;
  std::function<int()> app_run;  // the real one never returns
  std::uint32_t own_pid = 0;
};

// Runs the start's one use and returns its exit code.
int run_entry(const std::vector<std::string>& args, const char* hook_env, const EntryActions& actions);

}  // namespace tamboa::main
