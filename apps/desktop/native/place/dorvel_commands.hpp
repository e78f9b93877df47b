#pragma once
// The IPC commands of the Dorvel window's place, as plain functions over
// decoded arguments, and the one table the IPC router takes them from.
#include "desktop/native/place/dorvel_shell.hpp"
#include "desktop/native/place/dorvel_state.hpp"
#include "platform/runtime/task.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::dorvel {

struct BoundsOptions {
  std::chrono::milliseconds verify_limit{110};
  std::chrono::milliseconds poll{8};
  std::chrono::milliseconds repair_wait{20};
};

bool bounds_unchanged(const place::DorvelShell& d, double width, double height, bool floating);
void remember_bounds_request(place::DorvelShell& d, const BoundsRequest& request);

// Runs as a task; answers once the window has the new size and x, or
// after the verification's time limit.
runtime::Task<void> set_dorvel_bounds(place::DorvelShell& d, double width, double height, bool floating,
                                      BoundsOptions options = {});

// On the main thread.
// The JSON array of display records, as text.
std::string display_screens(place::DorvelShell& d);
void set_dorvel_typing(place::DorvelShell& d, bool typing);

// What a command answers: its JSON value as text, or an error text.
struct CommandAnswer {
  bool ok = true;
  std::string value_json = "null";
  std::string error;
};

enum class RunMode : std::uint8_t { main_thread, task };

using MainThreadBody = CommandAnswer (*)(place::DorvelShell& d, const nlohmann::json& args);
using TaskBody = runtime::Task<CommandAnswer> (*)(place::DorvelShell& d, nlohmann::json args);

struct DorvelCommand {
  std::string_view name;
  RunMode mode;
  MainThreadBody on_main;  // for RunMode::main_thread
  TaskBody as_task;        // for RunMode::task
};

// The adapters decode the arguments by name; a missing or mistyped one
// answers this text (the router's own argument error takes its place).
std::string argument_error(std::string_view command, std::string_view argument);

CommandAnswer run_display_screens(place::DorvelShell& d, const nlohmann::json& args);
CommandAnswer run_set_hit_rects(place::DorvelShell& d, const nlohmann::json& args);
CommandAnswer run_set_dorvel_typing(place::DorvelShell& d, const nlohmann::json& args);
runtime::Task<CommandAnswer> run_set_dorvel_bounds(place::DorvelShell& d, nlohmann::json args);

inline constexpr std::array<DorvelCommand, 4> dorvel_commands{{
    {"display_screens", RunMode::main_thread, &run_display_screens, nullptr},
    {"set_hit_rects", RunMode::main_thread, &run_set_hit_rects, nullptr},
    {"set_dorvel_typing", RunMode::main_thread, &run_set_dorvel_typing, nullptr},
    {"set_dorvel_bounds", RunMode::task, nullptr, &run_set_dorvel_bounds},
}};

}  // namespace tamboa::dorvel
