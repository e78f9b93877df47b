#pragma once
// The page commands of the agent connection: the catalogue and overview,
// preview / apply / restore of a real agent, Claude Code's pair, the test
// folder's trio, the bridge notice and the capability table. Commands that
// write an agent's file are refused from the Dorvel windows; the test
// folder's commands answer only the settings window.
#include <span>
#include <string_view>

#include "desktop/native/connect/connection.hpp"
#include "desktop/native/ipc/command.hpp"

namespace tamboa::connect {

std::span<const ipc::Command<Connection>> connect_commands();

// The window whose page may call the test folder's commands.
bool may_use_test_profile(std::string_view window);

// A Dorvel window or one of its mirrors: no agent file is written for it.
bool is_dorvel_window(std::string_view window);

// The capability list: 29 kind and surface records, then the custom one.
std::string capability_list_json();

}  // namespace tamboa::connect
