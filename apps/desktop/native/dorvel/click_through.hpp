#pragma once
// The page's hit rectangles and the click-through that follows them: over
// content the window takes clicks, elsewhere they fall to the windows below.
#include "desktop/native/dorvel/dorvel_shell.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tamboa::pointer {

// The command's body on the main thread; an error text when `rects` (or
// the painted `outline`, when given) cannot be read (nothing changes then).
// The outline is what the page paints, as rectangles: without a compositor
// the window is cut to it.
std::optional<std::string> set_hit_rects(place::DorvelShell& d, const nlohmann::json& rects,
                                         const nlohmann::json* outline = nullptr);

bool hit_test(place::DorvelShell& d, std::string_view label);
void update_click_through(place::DorvelShell& d, std::string_view label, bool inside);
void hit_test_closure(place::DorvelShell& d, std::string_view label);
// Through: an empty input shape, every click passes; else the whole window.
void set_ex_transparent(place::DorvelShell& d, std::string_view label, bool through);

inline constexpr const char* bad_rects_error = "invalid args `rects` for command `set_hit_rects`";
inline constexpr const char* bad_outline_error = "invalid args `outline` for command `set_hit_rects`";

}  // namespace tamboa::pointer
