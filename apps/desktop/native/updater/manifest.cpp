/*
 * Reads the release manifest and decides from it whether a release is offered or announced, which
 * notes a page shows and what a staged file is called. The manifest is untyped JSON, so each
 * reader checks the type of its member and falls back to a fixed value when it does not fit. The
 * two decisions share the version comparison but differ in the rest: an offer honours the skipped
 * version, an announcement honours the last notified version and the rollout share. The remaining
 * functions turn the check result and the announcement into JSON text and read the former back
 * strictly.
 */
#include "desktop/native/updater/manifest.hpp"

#include "account/util/sha256.hpp"
#include "desktop/native/i18n/language.hpp"
#include "desktop/native/updater/versions.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <set>

namespace tamboa::updater {

using nlohmann::json;

namespace {

std::string text_member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void push_trimmed(std::vector<std::string>& lines, std::string_view piece) {
  const auto t = text::trim(piece);
  if (!t.empty()) lines.emplace_back(t);
}

bool is_name_char(char c) {
  return text::is_ascii_alnum(c) || c == ' ' || c == '-' || c == '.' || c == '_';
}

// The notes of one key when they give at least one line.
std::optional<std::vector<std::string>> lines_of(const json& object, const std::string& key) {
  // The table may be JSON null when the manifest has no translated notes; that ends here as no
  // notes.
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !(it->is_string() || it->is_array())) return std::nullopt;
  auto lines = note_lines(*it);
  // Blank notes count as missing, so the caller goes on to its next source.
  if (lines.empty()) return std::nullopt;
  return lines;
}

}  // namespace

std::optional<json> parse_manifest(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

std::vector<std::string> note_lines(const json& value) {
  std::vector<std::string> lines;
  if (value.is_string()) {
    std::string_view rest = value.get_ref<const std::string&>();
    for (;;) {
      const auto lf = rest.find('\n');
      // At the last piece `lf` is npos and the rest of the text is taken. "a", an empty line and "
      // b " give the two lines "a" and "b".
      push_trimmed(lines, rest.substr(0, lf));
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
  } else if (value.is_array()) {
    for (const auto& element : value) {
      if (element.is_string()) push_trimmed(lines, element.get_ref<const std::string&>());
    }
  }
  return lines;
}

std::uint32_t rollout_value(const json& manifest) {
  const auto it = manifest.find("rollout");
  if (it == manifest.end()) return 100;
  // The cast keeps the low 32 bits, so 4294967301 becomes 5.
  if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  // The JSON parser stores non-negative integers as unsigned, so this branch serves values built
  // in code. A negative number, a fraction such as 12.5 or a text ends at 100.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(it->get<std::int64_t>());
  }
  return 100;
}

unsigned rollout_bucket(std::string_view install_id) {
  const auto digest = account::util::sha256_hex(install_id);
  // Two hex digits make one byte: "c8" is 200 and gives bucket 0, "ff" is 255 and gives 55. The
  // same id gets the same bucket each time, so an installation keeps its place as the share grows.
  const unsigned byte = static_cast<unsigned>(std::stoul(digest.substr(0, 2), nullptr, 16));
  return byte % 100;
}

std::optional<PlatformEntry> platform_entry(const json& manifest) {
  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return std::nullopt;
  const auto entry = platforms->find(std::string(platform_key));
  if (entry == platforms->end()) return std::nullopt;
  // An entry that is present but not an object gives empty texts, which the caller can tell from a
  // platform that is not listed.
  if (!entry->is_object()) return PlatformEntry{};
  return PlatformEntry{text_member(*entry, "url"), text_member(*entry, "sha256"), text_member(*entry, "signature")};
}

bool is_offered(std::string_view version, const std::optional<std::string>& skip, std::string_view running) {
  if (!is_newer(version, running)) return false;
  if (skip) {
    const auto s = text::trim(*skip);
    // With 1.4.0 skipped, 1.4.0 and older stay hidden and 1.4.1 is offered again. A blank skip
    // text hides nothing.
    if (!s.empty() && !is_newer(version, s)) return false;
  }
  return true;
}

bool announce(std::string_view manifest_text, const std::optional<std::string>& notified, unsigned bucket,
              std::string_view running) {
  const auto manifest = parse_manifest(manifest_text);
  if (!manifest) return false;
  const auto v = manifest->find("version");
  if (v == manifest->end() || !v->is_string()) return false;
  const auto version = text::trim(v->get_ref<const std::string&>());
  if (version.empty() || !is_newer(version, running)) return false;
  // Compared as trimmed text and not by version order, so only the very same version is held back.
  if (notified && text::trim(*notified) == version) return false;
  const auto rollout = manifest->find("rollout");
  if (rollout != manifest->end() && (rollout->is_number_unsigned() ||
                                     (rollout->is_number_integer() && rollout->get<std::int64_t>() >= 0))) {
    // A share of 25 admits buckets 0 to 24, 100 admits all of 0 to 99, and 0 admits none. A
    // missing share or one of another type sets no limit.
    if (bucket >= rollout_value(*manifest)) return false;
  }
  return true;
}

UpdateAnnouncement notes_result(std::string_view version, std::string_view manifest_text,
                                std::string_view language) {
  // The version comes from the caller and is kept even when the manifest cannot be read; only the
  // notes are then empty.
  UpdateAnnouncement out{std::string(version), {}};
  const auto manifest = json_text::parse(manifest_text);
  if (!manifest || !manifest->is_object()) return out;
  std::string lang(i18n::normalize_language(language));
  // "system" can also be the normalized form of a text that was something else. Such a text is
  // still matched as a system language; a blank one, or "system" itself, ends at English.
  if (lang == "system") {
    const auto trimmed = text::trim(language);
    const auto mapped = !trimmed.empty() && text::ascii_lower(trimmed) != "system"
                            ? i18n::match_system_language(trimmed)
                            : std::nullopt;
    lang = mapped ? std::string(*mapped) : "en";
  }
  const auto i18n_notes = manifest->find("notes_i18n");
  const json none;
  const json& table = i18n_notes != manifest->end() ? *i18n_notes : none;
  if (auto lines = lines_of(table, lang)) {
    out.notes = std::move(*lines);
  } else if (auto en = lang != "en" ? lines_of(table, "en") : std::nullopt) {
    // English is looked up a second time only when another language was asked for; after that the
    // plain "notes" are the last source.
    out.notes = std::move(*en);
  } else if (const auto notes = manifest->find("notes"); notes != manifest->end()) {
    out.notes = note_lines(*notes);
  }
  return out;
}

bool read_check_updates(std::string_view ui_json) {
  const auto doc = json_text::parse(ui_json);
  if (!doc || !doc->is_object()) return true;
  const auto general = doc->find("general");
  if (general == doc->end() || !general->is_object()) return true;
  const auto check = general->find("checkUpdates");
  // Unreadable settings, a missing section and a value that is not a boolean all leave the check
  // switched on.
  return !(check != general->end() && check->is_boolean() && !check->get<bool>());
}

std::string staged_file_name(std::string_view candidate) {
  // The folder part is cut before the name is judged, and both kinds of slash count: "dl\app
  // 1.2.bin" gives "app 1.2.bin", while ".hidden" becomes "update.bin".
  const auto cut = candidate.find_last_of("/\\");
  if (cut != std::string_view::npos) candidate.remove_prefix(cut + 1);
  const auto name = text::trim(candidate);
  const bool good = !name.empty() && name.size() <= 80 && !name.starts_with('.') &&
                    name.find("..") == std::string_view::npos &&
                    std::all_of(name.begin(), name.end(), is_name_char);
  return good ? std::string(name) : std::string("update.bin");
}

std::string url_file_candidate(std::string_view url) {
  // The query goes first, so a slash inside it is not taken for the last one:
  // "pkg/app.bin?from=a/b" gives "app.bin". An address ending in a slash gives an empty candidate,
  // which `staged_file_name` replaces.
  url = url.substr(0, url.find('?'));
  const auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string update_check_json(const UpdateCheck& check) {
  return json_text::ObjectWriter()
      .str("version", check.version)
      .boolean("upToDate", check.up_to_date)
      .str("message", check.message)
      .finish();
}

std::optional<UpdateCheck> read_update_check(std::string_view text) {
  bool repeated = false;
  std::set<std::string> seen;
  // The parser would accept a repeated key without a word, so the callback records the keys as
  // they come. Depth 1 means the keys of the outer object; repeats further down are not counted.
  // Returning true keeps each value.
  const json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  // With exceptions off, malformed text or trailing characters give a discarded value, which is
  // not an object and is turned away below.
  const json doc = json::parse(text.begin(), text.end(), watch, false);
  if (repeated || !doc.is_object()) return std::nullopt;
  const auto v = doc.find("version"), u = doc.find("upToDate"), m = doc.find("message");
  if (v == doc.end() || !v->is_string() || u == doc.end() || !u->is_boolean() || m == doc.end() ||
      !m->is_string()) {
    return std::nullopt;
  }
  return UpdateCheck{v->get<std::string>(), u->get<bool>(), m->get<std::string>()};
}

std::string announcement_json(const UpdateAnnouncement& a) {
  json_text::ArrayWriter notes;
  for (const auto& line : a.notes) notes.str(line);
  // The notes are already a finished JSON array, so they go in raw; as a string they would be
  // quoted and escaped a second time.
  return json_text::ObjectWriter().str("version", a.version).raw("notes", notes.finish()).finish();
}

}  // namespace tamboa::updater
