#pragma once
// Connecting one of the user's real agents: the preview of what the
// program would change in the agent's file, the apply of exactly that
// change with its follow-up steps (Codex trust, the restart mark, the check
// of the written file, the connected-agents list, the pet's second-connect
// quest), the restart rows for running Copilot, Grok and Gemini processes,
// and the restore that takes the program out again.
#include <string>
#include <string_view>
#include <vector>

#include "adapters/live/live_session.hpp"
#include "desktop/native/connect/connection.hpp"
#include "platform/process_names.hpp"
#include "platform/result.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::connect {

// A body's answer: written JSON, or the error text for the user.
using BodyResult = platform::Result<std::string>;

// The error of an apply whose file changed after its preview. The command
// answers it with this key beside the "could not be saved" text, so the
// pages preview again instead of showing a save failure that a retry of
// the same digest can never mend.
inline constexpr std::string_view preview_changed = "err.previewChanged";

// Blocking: the preview reply as JSON.
BodyResult user_hook_preview_blocking(std::string_view agent, const ConnectOptions& options);

// Blocking: the steps, the write and its follow-ups; "Connected." as JSON.
BodyResult user_hook_apply_blocking(const Connection& connection, std::string_view agent, std::string_view diff_hash);

// Blocking: the program's entries out, the agent forgotten; "Disconnected."
// as JSON.
BodyResult user_hook_restore_blocking(std::string_view agent);

// The resume command of an agent whose running processes get restart rows
// (copilot, grok, gemini, exact); empty for every other id.
std::string_view resume_command(std::string_view agent);

// The restart rows for the processes, in their order, whose name (without
// its last extension) is one of the agent's marker words, ASCII case
// ignored.
std::vector<live::LiveSession> restart_rows(std::string_view agent, const std::vector<platform::RunningProcess>& processes,
                                            std::uint64_t now_ms);

// Appends the rows no row of the running bridge's list has (by id) and,
// when one was added, sends the list; nothing without a bridge. Answers
// how many were added.
runtime::Task<std::size_t> post_restart_rows(Connection& connection, std::vector<live::LiveSession> rows);

}  // namespace tamboa::connect
