/*
 * Brings a parsed ui.json document up to the present shape by editing it in place. The first two
 * steps address "agentModes" by position, so they have to run before the third turns that list
 * into an object. Three steps leave a marker in the document itself, while the third goes by the
 * shape it finds; a second run therefore changes nothing. The combined result tells the loader
 * whether a rewrite is needed.
 */
#include "desktop/native/settings/migrations.hpp"

#include <nlohmann/json.hpp>

#include "desktop/native/settings/normalize.hpp"
#include "desktop/native/settings/ui_settings.hpp"

namespace tamboa::settings {
namespace {

constexpr std::size_t cursor_slot = 2;
constexpr std::size_t gemini_slot = 3;
constexpr int fullscreen_marker = 2;

// Only a real boolean counts: a marker stored as 1 or "true" reads as not set, and the migration
// runs again.
bool holds_true(const Document& document, std::string_view key) {
  auto it = document.find(key);
  return it != document.end() && it->is_boolean() && it->get<bool>();
}

Document* agent_modes_array(Document& document) {
  auto it = document.find("agentModes");
  return it != document.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

bool migrate_sample_modes(Document& document) {
  if (holds_true(document, "sampleModesMigrated")) return false;
  if (Document* modes = agent_modes_array(document); modes && modes->size() > cursor_slot) {
    Document& cursor = (*modes)[cursor_slot];
    if (cursor.is_string() && cursor.get_ref<const std::string&>() == "Full auto") cursor = "Ask every time";
  }
  // Set even when no list or no match was found, so the step is over for good and the document
  // counts as changed.
  document["sampleModesMigrated"] = true;
  return true;
}

bool migrate_gemini_slot(Document& document) {
  if (holds_true(document, "geminiSlotMigrated")) return false;
  if (Document* modes = agent_modes_array(document); modes && modes->size() > gemini_slot) {
    (*modes)[gemini_slot] = std::string(use_default);
  }
  document["geminiSlotMigrated"] = true;
  return true;
}

bool migrate_agent_mode_object(Document& document) {
  auto it = document.find("agentModes");
  if (it == document.end()) return false;
  if (it->is_array()) {
    // Built beside the list, which is still being read. Missing or non-text entries take the
    // default, unknown words are normalized, and entries beyond the known agents are dropped.
    Document modes = Document::object();
    for (std::size_t i = 0; i < mode_agents.size(); ++i) {
      const bool text = i < it->size() && (*it)[i].is_string();
      modes[std::string(mode_agents[i])] =
          text ? normalize_agent_mode((*it)[i].get_ref<const std::string&>()) : std::string(use_default);
    }
    *it = std::move(modes);
    return true;
  }
  // A value that is neither list nor object stays as it is.
  if (!it->is_object()) return false;
  bool added = false;
  for (std::string_view agent : mode_agents) {
    if (!it->contains(agent)) {
      (*it)[std::string(agent)] = std::string(use_default);
      added = true;
    }
  }
  return added;
}

bool migrate_fullscreen_default(Document& document) {
  // Only the integer 2 counts; 2.0 is a number of another kind.
  if (auto it = document.find("fullscreenDefault");
      it != document.end() && it->is_number_integer() && *it == fullscreen_marker) {
    return false;
  }
  // A missing key is created as null here, and the next line turns null or any other non-object
  // into an empty object.
  Document& dorvel = document["dorvel"];
  if (!dorvel.is_object()) dorvel = Document::object();
  dorvel["hideFullscreen"] = false;
  document["fullscreenDefault"] = fullscreen_marker;
  return true;
}

bool apply_migrations(Document& document) {
  if (!document.is_object()) return false;
  // Each later call stands to the left of ||, so it runs even when an earlier step has already
  // reported a change.
  bool changed = migrate_sample_modes(document);
  changed = migrate_gemini_slot(document) || changed;
  changed = migrate_agent_mode_object(document) || changed;
  changed = migrate_fullscreen_default(document) || changed;
  return changed;
}

}  // namespace tamboa::settings
