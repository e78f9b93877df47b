#pragma once
// Putting the program's hook entries into the JSON files where an event
// name leads to a list of hook groups or bare entries. Each writer changes
// the document in memory only; it adds or replaces the program's own
// entries and leaves every other member, group and entry where it is.
// New entries show their members in byte order; the user's keep theirs.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>
#include <utility>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/answer.hpp"

namespace tamboa::profile {

using installers::Failure;

// The document's "hooks" object, added when missing or null.
installers::Answer<Document*> hooks_object(Document& document);

// The list under `key`, added when missing or null.
installers::Answer<Document*> event_list(Document& object, std::string_view key);

// Whether an existing entry stands for the new one: the same command text,
// or the program's own command for the same agent word.
bool same_hook_entry(const Document& existing, const Document& entry);

// The entry into a hook group under hooks.<event>: the matching entry is
// replaced where it stands, else a group {"hooks": [entry]} is appended.
Failure merge_hook_group(Document& document, std::string_view event, const Document& entry);

// The entry into the flat list under object.<event>, replaced in place or
// appended.
Failure upsert_entry(Document& object, std::string_view event, const Document& entry);

Document copilot_entry(std::string_view command_of_event);
Document cursor_entry(std::string_view command, std::string_view event, long long timeout, bool fail_closed);
Document windsurf_entry(std::string_view command, std::string_view event);

Failure writer_copilot(Document& document, std::string_view command);
Failure writer_cursor(Document& document, std::string_view command);
Failure writer_claude(Document& document, std::string_view command);
Failure writer_windsurf(Document& document, std::string_view command);
Failure writer_antigravity(Document& document, std::string_view command);
Failure writer_factory(Document& document, std::string_view command);
Failure writer_kiro(Document& document, std::string_view command);
Failure writer_claude_like(Document& document, std::string_view command, long long early_timeout,
                           long long late_timeout);

// The two timeouts of writer_claude_like for qwen, qoder and codebuddy.
// Qwen Code reads them in milliseconds.
std::optional<std::pair<long long, long long>> claude_like_timeouts(AgentKind kind);

}  // namespace tamboa::profile
