#pragma once
// Every way the program ends itself first records why, once per process.
// A quit from the menu or the tray also pauses the program's hooks in
// Grok's and Cursor's files: hooks-paused.txt lists those agents (written
// before any entry is removed, so a failed write never leaves hooks removed
// for good) and the next start puts them back.
#include "adapters/agent_vocabulary.hpp"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::app {

inline constexpr std::string_view exit_menu_quit = "menu-quit";
inline constexpr std::string_view exit_tray_quit = "tray-quit";
inline constexpr std::string_view exit_single_instance = "single-instance";
inline constexpr std::string_view exit_update = "update";
inline constexpr std::string_view exit_rollback = "rollback";

inline constexpr std::string_view hooks_paused_file = "hooks-paused.txt";

// The agents whose hooks a quit pauses, in this order.
struct PausedAgent {
  AgentKind kind;
  std::string_view key;
  bool other_location;  // Grok keeps a second hook file
};
inline constexpr std::array<PausedAgent, 2> paused_agents = {{
    {AgentKind::grok, "grok", true},
    {AgentKind::cursor, "cursor", false},
}};

struct ExitOptions {
  std::function<void(std::string_view line)> log;  // dorvel.log
  std::function<std::optional<std::filesystem::path>()> config_dir;
  std::function<std::optional<std::string>(AgentKind)> hook_config_path;
  std::function<std::optional<std::string>(const std::string&)> grok_other_location;
  std::function<bool(const std::string&)> has_own_hooks;
  std::function<bool(const std::string&)> remove_own_hooks;
};

// The real log, folder and installer operations.
ExitOptions default_exit_options();

// The once-only guard and its body. The first call runs the body; a call
// while it runs waits for it; every later call returns at once.
class ExitRecorder {
 public:
  explicit ExitRecorder(ExitOptions options);
  void record(std::string_view reason);

 private:
  void pause_hooks();

  enum State : int { not_run, running, done };
  ExitOptions options_;
  std::atomic<int> state_{not_run};
};

// The process-wide recorder; safe from any thread, any number of times.
void record_exit(std::string_view reason);

}  // namespace tamboa::app
