#pragma once
// Reading the entries of the JSON files where "hooks" maps each event name
// to a list of hook groups that keep their entries in a "hooks" list of
// their own (Claude's settings, Codex's and Grok's hook files).
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace tamboa::profile {

// The document's "hooks" member when the document is an object and the
// member one too; none otherwise.
const nlohmann::ordered_json* hooks_member(const nlohmann::ordered_json& document);

// Where a visited entry stands: hooks.<event>[group].hooks[index].
struct HookEntryPlace {
  const std::string& event;
  std::size_t group;
  std::size_t index;
};

// Every entry under hooks.<event>[g].hooks[h] of a hooks object, events in
// byte order; lists, groups and entry lists of any other shape are passed
// over. The walk stops once `visit` answers true.
void walk_hook_entries(const nlohmann::ordered_json& hooks,
                       const std::function<bool(const nlohmann::ordered_json& entry, const HookEntryPlace& at)>& visit);

}  // namespace tamboa::profile
