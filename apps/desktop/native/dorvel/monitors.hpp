#pragma once
// The display list the Dorvel window code reads, and the display records
// pages receive.
#include "platform/shell/screen_shell.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::place {

struct MonitorEntry {
  std::string label;
  double scale = 1;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const MonitorEntry&) const = default;
};

struct MonitorList {
  std::vector<MonitorEntry> entries;
  std::optional<std::size_t> primary;
  bool operator==(const MonitorList&) const = default;
};

// The display's name without surrounding white space, else "WxH@x,y".
std::string monitor_label(std::string_view name, std::uint32_t width, std::uint32_t height, std::int32_t x,
                          std::int32_t y);

// The list from what the shell reported: displays of a size, in order; the
// primary index is the first entry at the primary display's position.
MonitorList monitor_list_from(const std::optional<std::vector<shell::ScreenDisplay>>& displays,
                              const std::optional<shell::ScreenDisplay>& primary);

MonitorList list_monitors(shell::ScreenShell& screen);

// The work-area list of desk placement: labels as above, the work area (or
// the full rectangle when the work area has no size) and the primary index
// by name.
struct WorkArea {
  std::string label;
  double scale = 1;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const WorkArea&) const = default;
};
struct WorkAreaList {
  std::vector<WorkArea> entries;
  std::optional<std::size_t> primary;
};
WorkAreaList work_areas_from(const std::optional<std::vector<shell::ScreenDisplay>>& displays,
                             const std::optional<shell::ScreenDisplay>& primary);

}  // namespace tamboa::place

namespace tamboa::dorvel {

struct DisplayRecord {
  std::string id;
  std::string label;
  std::uint32_t width = 0, height = 0;
  bool primary = false;
  bool operator==(const DisplayRecord&) const = default;
};

// "DISPLAY1 · 2560×1440": the label without a leading "\\.\", then the size.
std::string display_record_label(const place::MonitorEntry& entry);

std::vector<DisplayRecord> display_records(const place::MonitorList& list);

// Appends the records as one JSON array, without spaces.
void write_display_record(const std::vector<DisplayRecord>& records, std::string& out);

}  // namespace tamboa::dorvel
