/*
 * Gets the program's hooks trusted by Codex. It asks the Codex app server, over JSON lines, for
 * the hooks it knows and their current hashes, keeps those whose command equals what the installer
 * would write, and puts their hashes into a marked block in config.toml beside the hooks file. It
 * then asks a second time, because only a fresh listing shows whether the block took effect. Every
 * run of the server has one deadline for both of its answers, and a listing that never came is
 * kept apart from one that came back empty.
 */
#include "adapters/installers/codex_trust.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/agent_plans.hpp"
#include "adapters/installers/backup.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_entries.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "adapters/installers/marked_blocks.hpp"
#include "platform/text.hpp"
#include "platform/child_process.hpp"

namespace tamboa::install {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// In bytes, applied to a key and to a hash separately.
constexpr std::size_t pair_limit = 500;

// Empty for anything but a string, so callers treat a wrong type like blank text.
std::string trimmed(const Json& value) {
  return value.is_string() ? std::string(text::trim(value.get_ref<const std::string&>())) : std::string();
}

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Refuses what could not stand in a one-line TOML string, such as a newline. It tests decoded
// characters, not bytes: "À" is stored as C3 80, and its second byte alone would look like a
// control character.
bool writable(std::string_view s) {
  if (s.empty() || s.size() > pair_limit) return false;
  for (std::size_t pos = 0; pos < s.size();) {
    const char32_t c = text::next_char(s, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return true;
}

// Covers only the backslash and the quote, which is enough because writable has already turned
// control characters away. For example a"b\c becomes a\"b\\c.
std::string escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out;
}

// The server reads one message per line, so the dump is compact and ends in a newline. Invalid
// UTF-8 is replaced, as the default handler would throw.
std::string message(const Json& object) { return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

// What the exchange waits for, within one deadline: a line that answers
// the request, collecting every line until then when asked.
bool wait_for_answer(platform::ChildProcess& child, std::uint64_t id, Clock::time_point deadline,
                     const CodexTrustOptions& options, std::string* collected) {
  std::string line;
  while (true) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Waits for a slice at most, and never beyond the time left, so the deadline holds even when
    // the child stays silent.
    switch (child.read_line(line, std::min(left, options.slice))) {
      case platform::ChildProcess::Read::closed: return false;
      // Only this slice ran out; the loop goes back to test the deadline.
      case platform::ChildProcess::Read::timeout: continue;
      case platform::ChildProcess::Read::line: break;
    }
    // Collected before the test, so the answering line itself is part of the text that gets
    // parsed.
    if (collected) *collected += line + "\n";
    if (is_response_to(line, id)) return true;
  }
}

using EventCommand = std::pair<std::string, std::string>;

// Every (event, command text) of the entries in a hooks document.
std::set<EventCommand> entry_commands(const profile::Document& document) {
  // The event is part of each pair, so the same command under another event does not count as
  // equal. Both command members are gathered, whichever platform this runs on.
  std::set<EventCommand> found;
  const auto* hooks = profile::hooks_member(document);
  if (hooks == nullptr) return found;
  profile::walk_hook_entries(*hooks, [&](const profile::Document& entry, const profile::HookEntryPlace& at) {
    for (const char* name : {"command", "commandWindows"}) {
      const auto it = entry.find(name);
      if (it != entry.end() && it->is_string()) found.emplace(at.event, it->get_ref<const std::string&>());
    }
    return false;
  });
  return found;
}

// The commands in the hooks file that are byte-equal to what the writer
// puts under their event for this hook command: a hook that merely names
// the program, or an older form of ours, is not trusted.
std::set<std::string> written_commands(const fs::path& hooks_file, std::string_view command) {
  std::set<std::string> commands;
  const auto read = profile::read_json(hooks_file);
  if (!read) return commands;
  // The expected entries come from running the installer's own writer on an empty document, so
  // this comparison follows along when the writer's form changes.
  profile::Document expected = profile::Document::object();
  std::vector<std::string> warnings;
  const std::string effective = profile::effective_command(AgentKind::codex, command);
  if (!profile::write_for_kind(AgentKind::codex, effective, "", expected, warnings, hooks_file)) return commands;
  const auto ours = entry_commands(expected);
  for (const auto& found : entry_commands(read->document)) {
    // Compared untrimmed, then stored trimmed, because the commands in the server's listing are
    // trimmed as well.
    if (ours.count(found) != 0) commands.emplace(text::trim(found.second));
  }
  return commands;
}

// An empty set keeps nothing, so a hooks file that could not be read ends in no hashes to write.
CodexListing written_only(const CodexListing& listing, const std::set<std::string>& written) {
  CodexListing kept;
  for (const auto& record : listing) {
    if (written.count(record.command) != 0) kept.push_back(record);
  }
  return kept;
}

}  // namespace

std::string_view trust_word(CodexTrustResult result) {
  switch (result) {
    case CodexTrustResult::trusted: return "trusted";
    case CodexTrustResult::untrusted: return "untrusted";
    case CodexTrustResult::unchecked: return "unchecked";
  }
  // Reached only by a value outside the enumeration.
  return "unchecked";
}

std::optional<std::string> find_codex() { return platform::find_program("codex"); }

// Nothing is answered when codex is absent, fails to start or misses the deadline; an empty
// listing means that it answered but named none of the program's hooks. codex_trust turns the
// first into untrusted and the second into unchecked.
std::optional<CodexListing> codex_app_server_probe(const fs::path& codex_folder, const CodexTrustOptions& options) {
  const auto codex = find_codex();
  if (!codex) return std::nullopt;
  // CODEX_HOME points the server at the folder being installed into, which need not be the user's
  // default one.
  auto child = platform::ChildProcess::start({{*codex, "app-server"}, {{"CODEX_HOME", codex_folder.string()}}});
  if (!child) return std::nullopt;
  const Json initialize = {{"id", 1},
                           {"method", "initialize"},
                           {"params", {{"clientInfo", {{"name", "tam-boa"}, {"version", "0.1.45"}}}}}};
  if (!child->write(message(initialize))) return std::nullopt;
  // Set once and used for both waits, so a slow first answer leaves less time for the second.
  const auto deadline = Clock::now() + options.deadline;
  if (!wait_for_answer(*child, 1, deadline, options, nullptr)) return std::nullopt;
  // A notification: it has no id and gets no answer, so the next request follows at once. It must
  // come after the answer to initialize.
  child->write(message({{"method", "initialized"}}));
  const Json list = {{"id", 2},
                     {"method", "hooks/list"},
                     {"params", {{"cwds", Json::array({text::valid_utf8(codex_folder.string())})}}}};
  child->write(message(list));
  std::string collected;
  if (!wait_for_answer(*child, 2, deadline, options, &collected)) return std::nullopt;
  child->end();
  return parse_hook_listing(collected);
}

// Looks at the id alone, so an error answer ends the wait too. The id may come back as a number or
// as text: 2 and "2" both match 2. Lines that are not JSON objects are simply no answer.
bool is_response_to(std::string_view line, std::uint64_t id) {
  const Json value = Json::parse(text::trim(line), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return false;
  const Json* got = member(value, "id");
  if (got == nullptr) return false;
  if (got->is_number_unsigned()) return got->get<std::uint64_t>() == id;
  if (got->is_number_integer()) return got->get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(got->get<std::int64_t>()) == id;
  if (got->is_string()) return got->get_ref<const std::string&>() == std::to_string(id);
  return false;
}

CodexListing parse_hook_listing(std::string_view text) {
  CodexListing found;
  for (const std::string_view line : profile::trimmed_lines(text)) {
    if (!line.starts_with('{')) continue;
    const Json value = Json::parse(line, nullptr, false);
    if (!value.is_discarded()) collect_own_hook_entries(value, found);
  }
  // Nothing was found line by line, so the text is tried as one document, which covers JSON spread
  // over several lines or wrapped in an array.
  if (found.empty()) {
    const Json value = Json::parse(tamboa::text::trim(text), nullptr, false);
    if (!value.is_discarded()) collect_own_hook_entries(value, found);
  }
  CodexListing unique;
  for (auto& record : found) {
    // The first record of a key wins, and the order of finding is kept.
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const CodexHookRecord& r) { return r.key == record.key; });
    if (!seen) unique.push_back(std::move(record));
  }
  return unique;
}

// Searches to any depth instead of relying on a fixed answer layout. An object counts as a record
// when it has a non-blank key and currentHash; its command is taken from itself or, failing that,
// from its handler member.
void collect_own_hook_entries(const Json& value, CodexListing& listing) {
  if (value.is_array()) {
    for (const auto& element : value) collect_own_hook_entries(element, listing);
    return;
  }
  if (!value.is_object()) return;
  const Json* key = member(value, "key");
  const Json* hash = member(value, "currentHash");
  if (key && hash && !trimmed(*key).empty() && !trimmed(*hash).empty()) {
    std::string command;
    if (const Json* c = member(value, "command"); c && c->is_string()) {
      command = trimmed(*c);
    } else if (const Json* handler = member(value, "handler")) {
      if (const Json* c2 = member(*handler, "command"); c2 && c2->is_string()) command = trimmed(*c2);
    }
    if (hook_match::is_own_hook_command(command)) {
      // Starts as enabled with no trust status. A record lacking the enabled member thus stays
      // enabled, while one lacking trustStatus cannot pass all_trusted.
      CodexHookRecord record{trimmed(*key), trimmed(*hash), {}, command, true};
      if (const Json* status = member(value, "trustStatus")) record.trustStatus = trimmed(*status);
      if (const Json* enabled = member(value, "enabled"); enabled && enabled->is_boolean()) record.enabled = enabled->get<bool>();
      listing.push_back(std::move(record));
    }
  }
  // nlohmann::json keeps members in key order: the walk goes that way.
  for (const auto& [name, child] : value.items()) collect_own_hook_entries(child, listing);
}

// Pairs that cannot be written are left out without stopping the rest.
std::vector<std::pair<std::string, std::string>> trust_hashes(const CodexListing& listing) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& record : listing) {
    if (writable(record.key) && writable(record.currentHash)) pairs.emplace_back(record.key, record.currentHash);
  }
  return pairs;
}

bool all_trusted(const CodexListing& listing) {
  // The empty case needs its own test, as all_of is true for an empty range.
  return !listing.empty() && std::all_of(listing.begin(), listing.end(), [](const CodexHookRecord& r) {
    return (r.trustStatus == "trusted" || r.trustStatus == "managed") && r.enabled;
  });
}

// For key k and hash h the block holds [hooks.state."k"] and trusted_hash = "h" between the marker
// lines. The key is quoted because a bare dot in it would start a nested TOML table.
std::string trust_block(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string block = std::string(profile::block_begin) + "\n";
  for (const auto& [key, hash] : pairs) {
    block += "[hooks.state.\"" + escaped(key) + "\"]\n";
    block += "trusted_hash = \"" + escaped(hash) + "\"\n";
  }
  return block + std::string(profile::block_end) + "\n";
}

CodexTrustResult codex_trust(const fs::path& hooks_file, std::string_view command, bool force,
                             const fs::path& config_dir, const CodexTrustOptions& options) {
  const fs::path folder = hooks_file.parent_path();
  // A bare file name has no folder in which to look for config.toml.
  if (folder.empty()) return CodexTrustResult::unchecked;
  const fs::path config = folder / "config.toml";
  if (!find_codex()) return CodexTrustResult::untrusted;
  const auto first_listing = codex_app_server_probe(folder, options);
  if (!first_listing) return CodexTrustResult::untrusted;
  // Worked out once, before anything is written, and used to filter both listings, so they are
  // judged by the same commands.
  const std::set<std::string> written = written_commands(hooks_file, command);
  const CodexListing first = written_only(*first_listing, written);
  const auto pairs = trust_hashes(first);
  if (pairs.empty()) return CodexTrustResult::unchecked;
  const auto old = profile::read_text(config);
  if (!old) return CodexTrustResult::unchecked;  // never replace a file it cannot read by the block alone
  // A marker line inside the user's own multi-line value is no block of ours.
  auto stripped = profile::strip_own_block(*old, profile::BlockSyntax::toml);
  if (!stripped) return CodexTrustResult::unchecked;
  std::string new_text = std::move(*stripped);
  if (!new_text.empty() && !new_text.ends_with('\n')) new_text += '\n';
  // Added at the end because a TOML table takes in the key lines after it; placed earlier, the
  // block would swallow the user's own top-level keys.
  new_text += trust_block(pairs);
  const bool same = new_text == *old;
  // The only early success: the block is already there and the server reports every hook as
  // trusted. With force set the server is asked again even though nothing gets written.
  if (same && !force && all_trusted(first)) return CodexTrustResult::trusted;
  // An unchanged text is not written, which also avoids a needless backup pushing out an older
  // one.
  if (!same) {
    if (!profile::write_with_backup(config, backup::backup_path(config_dir, config), new_text)) {
      return CodexTrustResult::unchecked;
    }
    if (options.log) {
      for (const auto& [key, hash] : pairs) options.log("codex-trust key=" + key);
    }
  }
  const auto second_listing = codex_app_server_probe(folder, options);
  if (!second_listing) return CodexTrustResult::untrusted;
  const CodexListing second = written_only(*second_listing, written);
  if (all_trusted(second)) return CodexTrustResult::trusted;
  // The hooks were listed before but are not now, so their trust cannot be judged either way.
  if (second.empty()) return CodexTrustResult::unchecked;
  return CodexTrustResult::untrusted;
}

}  // namespace tamboa::install
