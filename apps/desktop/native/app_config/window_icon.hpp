#pragma once
// The default window icon: our own artwork (icon/draw_icon.py), a 256 x 256
// RGBA PNG built into the program.
#include <span>

namespace tamboa::app_config {

std::span<const unsigned char> window_icon_png();

}  // namespace tamboa::app_config
