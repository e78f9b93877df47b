#pragma once
// The command route's part in following Cursor transcripts: each Cursor
// hook asks for its conversation's transcript to be followed from its
// current end, and a session end stops the following. The follower itself
// reads the list.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/json_text.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// The transcript of the payload's Cursor conversation under `home`, as the
// Cursor transcript finder picks it.
std::optional<std::filesystem::path> find_followed_transcript(const std::filesystem::path& home,
                                                              const json_text::Json& payload);

// TAM_BOA_CURSOR_HOME when set and not empty, else USERPROFILE, else HOME.
std::optional<std::filesystem::path> cursor_home();

// The transcript's length when it is a plain file whose metadata reads.
std::optional<std::uint64_t> transcript_start(const std::filesystem::path& transcript);

// Follows the transcript for the session from `start`: a request of the
// same path stays as it is, one of another path is repointed.
runtime::Task<void> follow_transcript_from(BridgeState& bridge, std::string session, std::filesystem::path transcript,
                                           std::uint64_t start);

runtime::Task<void> stop_following(BridgeState& bridge, std::string session);

// The whole step for one Cursor request.
runtime::Task<void> cursor_follow_step(BridgeState& bridge, const json_text::Json& payload);

}  // namespace tamboa::server
