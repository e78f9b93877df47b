#pragma once
// The IPC command router: every page call of a program command comes here,
// is looked up by its exact name in the command table, and runs either
// within the call on the main thread or as its own task on the runtime;
// task replies come back in the order the tasks end.
#include "desktop/native/app/ipc/command.hpp"

#include <span>

namespace tamboa::ipc {

// The program's commands, one row each (router_table.cpp).
std::span<const CommandRow> command_table();

// The row named exactly `name`: no trimming, no case folding.
const CommandRow* find_command(std::string_view name, std::span<const CommandRow> table);

// True when the name is in the table: the call now belongs to the command,
// which answers it. False: the call is released unanswered, and the caller
// answers "Command <name> not found". Main thread.
bool dispatch(Call call, std::span<const CommandRow> table);
bool dispatch(Call call);

// What the application run installs as the shell's command handler.
bool invoke_handler(Call call);

// "Command <name> not found".
std::string not_found(std::string_view name);

}  // namespace tamboa::ipc
