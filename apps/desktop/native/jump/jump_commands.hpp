#pragma once
// The jump's page command as a row of the one command model, and the record
// it runs on; the router joins the row.
#include "desktop/native/ipc/command.hpp"
#include "desktop/native/jump/focus_session.hpp"
#include "platform/runtime/task.hpp"

#include <span>

namespace tamboa::jump {

struct Jumper {
  shell::TopWindows& windows;
  // Where each jump runs: it waits for tools and the display server.
  runtime::Executor blocking;
  JumpOptions options{};
};

std::span<const ipc::Command<Jumper>> jump_commands();

}  // namespace tamboa::jump
