#pragma once
// Getting the program's hooks in Codex's hooks file trusted without a step
// by the user: Codex's app-server lists its hooks with their keys and
// current hashes, the program records the hashes of its own hooks in a
// block of Codex's config.toml, and a second listing confirms the outcome.
// Only hooks whose command is byte-equal to one the writer makes for its
// event from the current hook command, and that stands under that event
// in the hooks file, are ever recorded; every one recorded is logged.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamboa::install {

enum class CodexTrustResult { trusted, untrusted, unchecked };

// "trusted", "untrusted" or "unchecked", as agent-status.json stores it.
std::string_view trust_word(CodexTrustResult result);

struct CodexTrustOptions {
  std::chrono::milliseconds deadline{8000};  // one app-server exchange
  std::chrono::milliseconds slice{200};      // how often the deadline is looked at
  // Told "codex-trust key=<key>" for every hook whose hash is recorded.
  std::function<void(const std::string&)> log;
};

struct CodexHookRecord {
  std::string key;
  std::string currentHash;
  std::string trustStatus;
  std::string command;
  bool enabled = true;
};

// The program's own hooks as Codex lists them; no key twice.
using CodexListing = std::vector<CodexHookRecord>;

// The first executable "codex" in PATH's absolute folders.
std::optional<std::string> find_codex();

// One exchange with `codex app-server` (CODEX_HOME set to the folder): the
// hook listing, or none when it could not be had within the deadline. The
// child is ended and reaped before this returns.
std::optional<CodexListing> codex_app_server_probe(const std::filesystem::path& codex_folder,
                                                   const CodexTrustOptions& options = {});

// The line is a JSON object whose id is the request id (a non-negative
// integer, or the id written as a string).
bool is_response_to(std::string_view line, std::uint64_t id);

// Every own-hook object of the collected output, one JSON document per
// line (or the whole text as one), first of each key kept.
CodexListing parse_hook_listing(std::string_view text);

// Adds the records found in the value, depth first.
void collect_own_hook_entries(const nlohmann::json& value, CodexListing& listing);

// (key, currentHash) of the records that may be written: both 1 to 500
// bytes and free of control characters.
std::vector<std::pair<std::string, std::string>> trust_hashes(const CodexListing& listing);

// Not empty, and every record trusted or managed and enabled.
bool all_trusted(const CodexListing& listing);

// The trust block for the pairs, markers included.
std::string trust_block(const std::vector<std::pair<std::string, std::string>>& pairs);

// The whole step for the hooks file just written with the hook command.
// `force` takes the second listing even when nothing needed writing.
CodexTrustResult codex_trust(const std::filesystem::path& hooks_file, std::string_view command, bool force,
                             const std::filesystem::path& config_dir, const CodexTrustOptions& options = {});

}  // namespace tamboa::install
