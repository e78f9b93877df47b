#pragma once
// What one line of a Cursor transcript means for the Cursor session: a new
// prompt, a question or plan put to the user, a switch to planning, or the
// end of the turn, which also ends the following.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/live/live_event.hpp"
#include "adapters/live/session_cue.hpp"
#include "adapters/live/session_state.hpp"

namespace tamboa::cursor_transcript {

// {kind, "cursor", text, options, not answerable, the session as jump target}.
live::SessionCue transcript_cue(std::string_view session, std::string_view kind, std::string text,
                                std::vector<std::string> options);

// A Cursor event of the session with this state, detail and cue; every
// other field empty, zero or clear.
live::LiveEvent transcript_event(std::string_view session, live::SessionState state, std::string detail,
                                 std::optional<live::SessionCue> cue);

struct LineEvents {
  std::vector<live::LiveEvent> events;
  bool ends_turn = false;  // a "turn_ended" line with a known status
};

// The events of one complete line (without its line feed); nothing for a
// blank line, a line that is not a JSON object, or one nothing reads.
LineEvents transcript_line(std::string_view session, std::string_view line);

}  // namespace tamboa::cursor_transcript
