/*
 * Turns the displays the shell reports into two lists, full rectangles for placement and work
 * areas for the desk style, and turns the first into the JSON records that pages receive. Both
 * builders name displays through monitor_label, so the same display carries the same label in
 * either list and labels can be compared across them. An absent report gives an empty list, and
 * the primary index stays unset when no entry matches. For pages, display_records derives the
 * records from a MonitorList and write_display_record serialises them.
 */
#include "desktop/native/dorvel/monitors.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::place {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Both sides must be above zero; the casts to unsigned in monitor_list_from rely on this, as a
// negative side would become a huge number.
bool has_size(const shell::Rect& r) { return r.width > 0 && r.height > 0; }

}  // namespace

std::string monitor_label(std::string_view name, std::uint32_t width, std::uint32_t height, std::int32_t x,
                          std::int32_t y) {
  const std::string_view kept = trimmed(name);
  // A name of blanks only counts as no name: "  " on a 1920 by 1080 display at (0, 0) gives
  // "1920x1080@0,0".
  if (!kept.empty()) return std::string(kept);
  return std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(x) + "," + std::to_string(y);
}

MonitorList monitor_list_from(const std::optional<std::vector<shell::ScreenDisplay>>& displays,
                              const std::optional<shell::ScreenDisplay>& primary) {
  MonitorList list;
  if (!displays) return list;
  for (const shell::ScreenDisplay& d : *displays) {
    if (!has_size(d.geometry)) continue;
    MonitorEntry e;
    e.x = d.geometry.x;
    e.y = d.geometry.y;
    e.width = static_cast<std::uint32_t>(d.geometry.width);
    e.height = static_cast<std::uint32_t>(d.geometry.height);
    e.scale = d.scale;
    e.label = monitor_label(d.name, e.width, e.height, e.x, e.y);
    list.entries.push_back(std::move(e));
  }
  if (primary) {
    // The index is searched in the finished list, not in the reported one, because skipped
    // displays shift the positions.
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      if (list.entries[i].x == primary->geometry.x && list.entries[i].y == primary->geometry.y) {
        list.primary = i;
        break;
      }
    }
  }
  return list;
}

MonitorList list_monitors(shell::ScreenShell& screen) {
  auto displays = screen.displays();
  // Without a display report the primary display is not asked for at all.
  if (!displays) return {};
  return monitor_list_from(displays, screen.primary_display());
}

WorkAreaList work_areas_from(const std::optional<std::vector<shell::ScreenDisplay>>& displays,
                             const std::optional<shell::ScreenDisplay>& primary) {
  WorkAreaList list;
  if (!displays) return list;
  for (const shell::ScreenDisplay& d : *displays) {
    if (d.geometry.width == 0 || d.geometry.height == 0) continue;
    // Whichever rectangle is chosen supplies both position and size, so the two are never mixed.
    const shell::Rect& r = has_size(d.workarea) ? d.workarea : d.geometry;
    WorkArea a;
    // Labelled from the full rectangle even when the work area is used, so that a nameless display
    // gets the same label as in monitor_list_from.
    a.label = monitor_label(d.name, static_cast<std::uint32_t>(d.geometry.width),
                            static_cast<std::uint32_t>(d.geometry.height), d.geometry.x, d.geometry.y);
    a.scale = d.scale;
    a.x = r.x;
    a.y = r.y;
    a.width = static_cast<std::uint32_t>(r.width);
    a.height = static_cast<std::uint32_t>(r.height);
    list.entries.push_back(std::move(a));
  }
  if (primary) {
    const std::string name =
        monitor_label(primary->name, static_cast<std::uint32_t>(primary->geometry.width),
                      static_cast<std::uint32_t>(primary->geometry.height), primary->geometry.x, primary->geometry.y);
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      // When two displays share a name, the first one is taken as primary.
      if (list.entries[i].label == name) {
        list.primary = i;
        break;
      }
    }
  }
  return list;
}

}  // namespace tamboa::place

namespace tamboa::dorvel {

std::string display_record_label(const place::MonitorEntry& entry) {
  std::string_view label = entry.label;
  if (label.size() >= 4 && label.substr(0, 4) == "\\\\.\\") label.remove_prefix(4);
  return std::string(label) + " \u00b7 " + std::to_string(entry.width) + "\u00d7" + std::to_string(entry.height);
}

std::vector<DisplayRecord> display_records(const place::MonitorList& list) {
  std::vector<DisplayRecord> out;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const place::MonitorEntry& e = list.entries[i];
    // The id keeps the full label, prefix included, while the second field is the shortened text
    // for display. An unset primary compares unequal to every index, so then no record is marked.
    out.push_back({e.label, display_record_label(e), e.width, e.height, list.primary == i});
  }
  return out;
}

void write_display_record(const std::vector<DisplayRecord>& records, std::string& out) {
  // The ordered variant writes the keys in the order they are set below; the plain json type would
  // sort them.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const DisplayRecord& r : records) {
    nlohmann::ordered_json one;
    one["id"] = r.id;
    one["label"] = r.label;
    one["width"] = r.width;
    one["height"] = r.height;
    one["primary"] = r.primary;
    array.push_back(std::move(one));
  }
  // Labels are display names: never let a stray byte make the writer throw.
  out += array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tamboa::dorvel
