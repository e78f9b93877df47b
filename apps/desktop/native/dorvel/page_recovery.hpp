#pragma once
// The main Dorvel window after its page's web process ended: nothing on it
// answers any more, so a card left on screen would show buttons that do
// nothing. Main thread only.
#include "desktop/native/dorvel/dorvel_shell.hpp"

namespace tamboa::dorvel {

// The window goes back to its compact face (the compact size and cut, no
// keyboard, no hit rectangles of the dead page) and its page loads again;
// the page's mount makes it live.
void recover_page(place::DorvelShell& d);

}  // namespace tamboa::dorvel
