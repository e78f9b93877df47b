/*
 * Puts the main window's shared record back to the compact state, places and cuts the window to
 * match, and then reloads its page. The state is reset before the reload is asked for, so the new
 * page starts from the compact face. Without a main window nothing is changed.
 */
#include "desktop/native/dorvel/page_recovery.hpp"

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/dorvel/keyboard_focus.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"

#include <algorithm>

namespace tamboa::dorvel {
namespace {

// The compact surface as the page's reveal asks for it, in a window of the
// attached width.
constexpr pointer::HitRectIn compact_surface{176, 0, 328, 40};
// The surface above sits centred in this width: 680 - 176 - 328 leaves 176 on the right as well.
constexpr double compact_window_width = 680;
constexpr double compact_window_height = 40;

}  // namespace

void recover_page(place::DorvelShell& d) {
  const std::string label = place::main_dorvel_label;
  if (!d.windows.exists(label)) return;
  diag::append_log(diag::LogFile::dorvel, "page process ended: compact face, page loaded again");
  d.record.typing = false;
  place::give_keyboard_back(d);
  d.record.open = false;
  d.record.painted_outline.set({});
  d.record.hit_rects.with([&](auto& all) {
    // Only this window's entry is replaced; the entries of other labels stay.
    std::erase_if(all, [&](const auto& e) { return e.first == label; });
    all.emplace_back(label, std::vector<pointer::HitRectIn>{compact_surface});
  });
  const bool floating = d.record.placement_request.get().floating;
  d.record.current_bounds.set({compact_window_width, compact_window_height, static_cast<std::uint8_t>(floating ? 1 : 0)});
  place::place_dorvel(d, label, compact_window_width, compact_window_height, floating);
  place::apply_window_region(d, label);
  d.windows.reload(label);
}

}  // namespace tamboa::dorvel
