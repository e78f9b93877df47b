#include "desktop/native/dorvel/keyboard_focus.hpp"

#include "bridge/diag/window_log.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"

namespace tamboa::place {

bool keyboard_wanted(DorvelShell& d) {
  if (!d.record.typing.load() || !d.windows.exists(main_dorvel_label)) return false;
  const auto own = d.screen.native_id(main_dorvel_label);
  return !own || d.screen.focused_window() != own;
}

void take_keyboard(DorvelShell& d) {
  if (!d.record.typing.load() || !d.windows.exists(main_dorvel_label)) return;
  const auto own = d.screen.native_id(main_dorvel_label);
  const auto holder = d.screen.focused_window();
  if (holder && holder != own) d.record.focus_before.set(holder);
  d.record.keyboard_given = true;
  apply_dorvel_attributes(d, main_dorvel_label);
  d.screen.focus(main_dorvel_label);
  diag::window_log_line("keyboard taken");
}

void page_pressed(DorvelShell& d, std::string_view label) {
  if (label == main_dorvel_label) take_keyboard(d);
}

void give_keyboard_back(DorvelShell& d) {
  if (!d.record.keyboard_given.exchange(false)) return;
  const auto before = d.record.focus_before.get();
  d.record.focus_before.set(std::nullopt);
  if (d.windows.exists(main_dorvel_label)) apply_dorvel_attributes(d, main_dorvel_label);
  const auto own = d.screen.native_id(main_dorvel_label);
  const auto holder = d.screen.focused_window();
  // Focus the person moved elsewhere themselves stays where they put it.
  if (!before || (own && holder && holder != own)) return;
  d.screen.focus_window(*before);
  diag::window_log_line("keyboard given back");
}

}  // namespace tamboa::place
