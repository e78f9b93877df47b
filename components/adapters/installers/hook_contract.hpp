#pragma once
// Whether an agent's configuration text runs the program's hook for one
// particular agent, and in the form the program writes today. Text tests
// that tolerate the quoting, escaping, separators and letter case of every
// format the installers write.
#include <filesystem>
#include <string_view>

namespace tamboa::contract {

// The text runs the program's hook for the agent, in any form the program
// has written.
bool command_matches(std::string_view text, std::string_view agent);

// As command_matches, and through the executable of `expected` (the hook
// command the program would write now): a file that calls an old copy by
// its full path does not pass.
bool find_hook_command(std::string_view text, std::string_view agent, std::string_view expected);

}  // namespace tamboa::contract

namespace tamboa::connect {

struct FailClosedCheck {
  bool hook_found = false;
  bool fail_closed = false;  // the setting exists only for Cursor
};

// Reads the file: the hook for the agent, and for a file in a .cursor folder
// whether it sets "failClosed": true.
FailClosedCheck has_fail_closed(const std::filesystem::path& file, std::string_view agent);

}  // namespace tamboa::connect
