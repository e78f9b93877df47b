#pragma once
// The release manifest and the values read from it: the version, the
// notes, the rollout share, the platform entry; the offer and announcement
// rules; the check result and the announcement sent to the pages.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::updater {

// The platform entry this build takes from "platforms".
inline constexpr std::string_view platform_key = "linux-x86_64";

struct PlatformEntry {
  std::string url;
  std::string sha256;
  std::string signature;
};

// The `update_check` reply and update-check.json.
struct UpdateCheck {
  std::string version;
  bool up_to_date = true;
  std::string message;
  bool operator==(const UpdateCheck&) const = default;
};

// The `update_ready` payload.
struct UpdateAnnouncement {
  std::string version;
  std::vector<std::string> notes;
  bool operator==(const UpdateAnnouncement&) const = default;
};

// The manifest parsed as a JSON object; none for anything else.
std::optional<nlohmann::json> parse_manifest(std::string_view text);

// A notes value as lines: a text split at line feeds, a list's texts, each
// trimmed, empty ones dropped; any other value gives none.
std::vector<std::string> note_lines(const nlohmann::json& value);

// "rollout" as a non-negative integer's low 32 bits; anything else is 100.
std::uint32_t rollout_value(const nlohmann::json& manifest);

// 0 to 99: the first byte of the id's SHA-256, modulo 100.
unsigned rollout_bucket(std::string_view install_id);

// "platforms"/"linux-x86_64" with its texts (missing or not texts: empty);
// none without the entry.
std::optional<PlatformEntry> platform_entry(const nlohmann::json& manifest);

// The version newer than the running one and, with a non-blank skip
// version, newer than that too. The version is not trimmed here.
bool is_offered(std::string_view version, const std::optional<std::string>& skip, std::string_view running);

// Whether the background check should download this manifest's release:
// newer, not the one already announced, inside an integer rollout.
bool announce(std::string_view manifest_text, const std::optional<std::string>& notified, unsigned bucket,
              std::string_view running);

// The notes for the language: notes_i18n[lang], else notes_i18n["en"], else "notes".
UpdateAnnouncement notes_result(std::string_view version, std::string_view manifest_text,
                                std::string_view language);

// The check switch of ui.json: off only for "general"."checkUpdates" false.
bool read_check_updates(std::string_view ui_json);

// A staged file's name: the last "/" or "\" segment, trimmed, 1 to 80
// bytes of letters, digits, space, "-", "." and "_", not beginning with "."
// and without ".."; anything else is "update.bin".
std::string staged_file_name(std::string_view candidate);

// The name candidate of a package address: its last "/" segment before "?".
std::string url_file_candidate(std::string_view url);

std::string update_check_json(const UpdateCheck& check);
// All three keys required, no key twice, nothing but white space after.
std::optional<UpdateCheck> read_update_check(std::string_view text);

std::string announcement_json(const UpdateAnnouncement& a);

}  // namespace tamboa::updater
