#include "desktop/native/dorvel/keyboard_focus.hpp"

#include "bridge/diag/window_log.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"

#include <string>

namespace tamboa::place {

bool keyboard_wanted(DorvelShell& d) {
  if (!d.record.typing.load() || !d.windows.exists(main_dorvel_label)) return false;
  const auto own = d.screen.native_id(main_dorvel_label);
  return !own || d.screen.focused_window() != own;
}

void note_focus_holder(DorvelShell& d) {
  if (!d.windows.exists(main_dorvel_label)) return;
  const auto own = d.screen.native_id(main_dorvel_label);
  const auto holder = d.screen.focused_window();
  if (holder && holder != own && d.screen.is_client_window(*holder)) d.record.focus_before.set(holder);
}

void take_keyboard(DorvelShell& d) {
  if (!d.record.typing.load() || !d.windows.exists(main_dorvel_label)) return;
  const auto own = d.screen.native_id(main_dorvel_label);
  const auto holder = d.screen.focused_window();
  // Only a program's window is worth giving the keyboard back to; a press
  // while the window manager holds the focus keeps the one remembered.
  if (holder && holder != own && d.screen.is_client_window(*holder)) d.record.focus_before.set(holder);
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
  // Focus the person moved to another program's window stays where they
  // put it. The window manager's own focus holder or the root is no such
  // move: a window manager falls back there when the focus went astray.
  const bool moved_on = own && holder && holder != own && d.screen.is_client_window(*holder);
  if (!before || moved_on) {
    diag::window_log_line("keyboard kept before=" + std::to_string(before.value_or(0)) + " own=" +
                          std::to_string(own.value_or(0)) + " holder=" + std::to_string(holder.value_or(0)));
    return;
  }
  d.screen.focus_window(*before);
  diag::window_log_line("keyboard given back");
}

}  // namespace tamboa::place
