/*
 * Recognises Dorvel window labels, looks up hit rectangles by label and counts screen activity,
 * waking the driver when it matters.
 */
#include "desktop/native/dorvel/dorvel_state.hpp"

#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"

namespace tamboa::place {

bool is_dorvel_label(std::string_view label) { return label == app_config::window_label::dorvel || label.starts_with("dorvel-"); }

}  // namespace tamboa::place

namespace tamboa::dorvel {

std::vector<pointer::HitRectIn> DorvelRecord::hit_rects_of(std::string_view label) const {
  return hit_rects.with([&](const auto& all) {
    for (const auto& [l, rects] : all) {
      if (l == label) return rects;
    }
    return std::vector<pointer::HitRectIn>{};
  });
}

void note_screen_activity(DorvelRecord& record, bool moved_only) {
  (moved_only ? record.pointer_motion : record.screen_activity).fetch_add(1);
  if (moved_only && !record.driver_follows_pointer.load()) return;
  // The bell is weakly held: if its owner is gone, nothing rings. The guard is released before
  // ringing, and the locked pointer keeps the bell alive meanwhile.
  if (const auto bell = record.activity_bell.get().lock()) bell->ring();
}

}  // namespace tamboa::dorvel
