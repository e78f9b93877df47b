#pragma once
// The self-test's page commands: begin, poll, mark, pause, resume,
// restore, finish and report. Every one runs as a task; the file work runs
// on the blocking pool.
#include <span>

#include "desktop/native/ipc/command.hpp"
#include "desktop/native/selftest/selftest_host.hpp"

namespace tamboa::selftest {

std::span<const ipc::Command<SelftestHost>> selftest_commands();

// The folder word of an agent argument: ASCII letters lower-cased, digits
// kept, "-" and "_" as "-", everything else dropped; "agent" when nothing
// is left.
std::string folder_word(std::string_view agent);

// The hook word the bridge logs for an agent argument ("other" for an id
// that names no agent kind).
std::string hook_word(std::string_view agent);

}  // namespace tamboa::selftest
