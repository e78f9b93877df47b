#pragma once
// The keyboard and the main Dorvel window. A page that wants typing (a
// question, a plan's feedback box) only lets the window take the focus; it
// takes it when the person clicks into the page or summons the window, and
// gives it back to the window that had it when the typing ends. Keys
// reach the page only in between, so typing meant for another window
// never answers a card. Main thread only.
#include "desktop/native/dorvel/dorvel_shell.hpp"

#include <string_view>

namespace tamboa::place {

// Whether the page wants typing and the main window does not hold the
// focus now: the summon then hands it the keyboard instead of hiding it.
bool keyboard_wanted(DorvelShell& d);

// The page began to want typing: the program's window that holds the focus
// now is remembered, in case the window manager parks the focus elsewhere
// before the person clicks into the page.
void note_focus_holder(DorvelShell& d);

// The person gave the main window the keyboard: while the page wants
// typing, the window that holds the focus is remembered and the main
// window takes it. Otherwise nothing.
void take_keyboard(DorvelShell& d);

// A press on a window's page: on the main window's, take_keyboard.
void page_pressed(DorvelShell& d, std::string_view label);

// The typing ended (or the window goes): the focus goes back to the window
// that had it, unless it has moved on from the main window meanwhile.
void give_keyboard_back(DorvelShell& d);

}  // namespace tamboa::place
