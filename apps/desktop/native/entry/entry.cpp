/*
 * Picks one use for a program start from its arguments and the hook variable, and runs it through
 * the callbacks in EntryActions. decide_mode walks the mode table, and run_entry turns the result
 * into a call and an exit code. Only the application path waits for an earlier copy and sets the
 * self-test environment, both before app_run.
 */
#include "desktop/native/entry/entry.hpp"

#include "platform/text.hpp"
#include "desktop/native/crash/panic_hook.hpp"
#include "desktop/native/hook_mode/command_line.hpp"

#include <algorithm>

namespace tamboa::main {
namespace {

constexpr int bad_value_exit = 2;

bool has_arg(const std::vector<std::string>& args, std::string_view switch_name) {
  return std::find(args.begin(), args.end(), switch_name) != args.end();
}

// A switch with no argument after it, or with one that is not a number, ends with bad_value_exit
// and mode is not called.
int run_with_count(const std::vector<std::string>& args, std::string_view switch_name,
                   const std::function<int(std::uint32_t)>& mode) {
  const auto pair = find_mode_arg(args, switch_name);
  if (!pair) return bad_value_exit;
  const auto value = parse_count_arg(*pair);
  if (!value) return bad_value_exit;
  return mode(*value);
}

// A missing or unreadable id is ignored and the start goes on. Waiting for the program's own id
// would never end.
void wait_for_earlier_copy(const std::vector<std::string>& args, const EntryActions& actions) {
  const auto pair = find_mode_arg(args, wait_for_switch);
  if (!pair) return;
  const auto pid = parse_count_arg(*pair);
  if (!pid || *pid == 0 || *pid == actions.own_pid) return;
  actions.wait_for_process(*pid);
}

}  // namespace

// The views point into args, which must outlive the pair. Writing i + 1 < size keeps an empty list
// from wrapping below zero.
std::optional<ArgPair> find_mode_arg(const std::vector<std::string>& args, std::string_view switch_name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == switch_name) return ArgPair{args[i], args[i + 1]};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parse_count_arg(const ArgPair& pair) {
  const auto value = text::parse_decimal(pair.second, UINT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The switch alone decides, wherever it stands: a final "--finish-update" without a value still
// picks that mode and then fails there.
Mode decide_mode(const std::vector<std::string>& args, const char* hook_env) {
  for (const auto& step : mode_steps) {
    const bool applies = step.switch_name.empty()
                             ? hook_mode::entry_rule(args, hook_env) == hook_mode::Entry::run
                             : has_arg(args, step.switch_name);
    if (applies) return step.mode;
  }
  return Mode::application;
}

int run_entry(const std::vector<std::string>& args, const char* hook_env, const EntryActions& actions) {
  switch (decide_mode(args, hook_env)) {
    case Mode::statusline:
      actions.statusline();
      return 0;
    case Mode::hook:
      return actions.hook_run();
    case Mode::remove_hooks:
      actions.remove_all_hooks();
      return 0;
    case Mode::finish_update:
      return run_with_count(args, finish_update_switch, actions.finish_update);
    case Mode::finish_rollback:
      return run_with_count(args, finish_rollback_switch, actions.finish_rollback);
    case Mode::application:
      break;
  }
  if (args.size() >= 2) wait_for_earlier_copy(args, actions);
  if (has_arg(args, selftest_switch)) {
    for (const auto& setting : selftest_environment) {
      if (!actions.set_env(setting.name, setting.value)) {
        app::fatal(std::string("cannot set ") + setting.name);
      }
    }
  }
  return actions.app_run();
}

}  // namespace tamboa::main
