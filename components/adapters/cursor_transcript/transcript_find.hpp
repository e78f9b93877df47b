#pragma once
// Finding the transcript file of a Cursor conversation under the user's
// .cursor/projects folder, from a hook payload.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace tamboa::cursor_transcript {

// The comparison form of a path: backslashes as slashes, no trailing
// slash, ASCII letters lower-cased, broken UTF-8 as U+FFFD.
std::string to_forward_slashes(const std::filesystem::path& path);

// The payload's "transcript_path" when it names a .jsonl file in an
// agent-transcripts folder whose real path lies under the real projects
// root; else, from its conversation id, the newest
// <root>/<project>/agent-transcripts/<id>.jsonl. An explicit path that
// fails a test gives none without trying the id.
std::optional<std::filesystem::path> find_cursor_transcript(const std::filesystem::path& home,
                                                            const nlohmann::json& payload);

}  // namespace tamboa::cursor_transcript
