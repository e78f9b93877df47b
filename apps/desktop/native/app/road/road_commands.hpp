#pragma once
// The page commands of the card, decision, session and page-signal road, as
// one table for the IPC router: each row names the command, says where it
// runs, and gives its body, which decodes its own arguments and answers a
// JSON value or an error text.
//
//   for (const auto& row : app::road_commands()) router.add(row);
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/runtime/task.hpp"

namespace tamboa::app {

struct Road;

// The answer of a command: a JSON text, or the error text shown to the page.
struct CommandResult {
  std::optional<std::string> error;
  std::string json = "null";

  static CommandResult value(std::string json) { return {std::nullopt, std::move(json)}; }
  static CommandResult failure(std::string text) { return {std::move(text), {}}; }
  static CommandResult null() { return {}; }
};

enum class RunMode {
  main_thread,  // synchronous: runs on the main thread
  task,         // asynchronous: a task on the runtime
};

using MainThreadCommand = CommandResult (*)(Road& road, const nlohmann::json& args, std::string_view window);
using TaskCommand = runtime::Task<CommandResult> (*)(Road& road, nlohmann::json args, std::string window);

struct CommandRow {
  std::string_view name;
  RunMode mode;
  MainThreadCommand run_on_main = nullptr;  // for main_thread rows
  TaskCommand run_as_task = nullptr;        // for task rows
};

std::span<const CommandRow> road_commands();

// The row of a command; none for a name not in the table.
const CommandRow* road_command(std::string_view name);

// The Dorvel page's mirrors show the cards but never decide them.
bool is_mirror_window(std::string_view window);

}  // namespace tamboa::app
