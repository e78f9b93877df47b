#pragma once
// Where the main Dorvel window sits and how large it is, and the mirror
// plans for the other displays.
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tamboa::place {

inline constexpr std::array<std::string_view, 7> mirror_labels = {"dorvel-2", "dorvel-3", "dorvel-4", "dorvel-5",
                                                                  "dorvel-6", "dorvel-7", "dorvel-8"};

// Stores the request whole; a size change of more than half a pixel posts
// the window-region update.
void store_placement_request(DorvelShell& d, std::string_view label, const PlacementRequest& request);

// Never fails; the window shell's failures are left to the next placement.
void place_dorvel(DorvelShell& d, std::string_view label, double width, double height, bool floating);

DisplayChoice display_choice(const DorvelShell& d);
void set_last_display(DorvelShell& d, std::string name);
std::string last_display(const DorvelShell& d);

void hide_mirrors(DorvelShell& d);

}  // namespace tamboa::place

namespace tamboa::dorvel {

void place_mirrors(place::DorvelShell& d, std::string_view label, bool floating);
void post_window_refresh(place::DorvelShell& d, std::string_view label);
// The display mode word and display id as the settings hold them.
void store_display_mode(place::DorvelShell& d, std::string_view mode, std::string id);

}  // namespace tamboa::dorvel

namespace tamboa::settings {

// Places the window for the last requested size, then shows and raises it.
void reapply_dorvel_placement(place::DorvelShell& d, std::string_view label);

}  // namespace tamboa::settings
