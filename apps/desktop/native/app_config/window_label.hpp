#pragma once
// The labels of the declared windows: the one name each window has for the
// shell, the pages' command grants, the log lines and every caller.
#include <array>
#include <string_view>

namespace tamboa::app_config::window_label {

inline constexpr std::string_view dorvel = "dorvel";
inline constexpr std::string_view connect = "connect";
inline constexpr std::string_view settings = "settings";
inline constexpr std::string_view onboard = "onboard";
inline constexpr std::string_view sounds = "sounds";
inline constexpr std::string_view card = "card";

// The Dorvel windows in the order a list goes out through them: the main one
// and the extra ones a display of its own may get.
inline constexpr std::array<std::string_view, 8> dorvel_windows{dorvel,     "dorvel-2", "dorvel-3", "dorvel-4",
                                                                "dorvel-5", "dorvel-6", "dorvel-7", "dorvel-8"};

}  // namespace tamboa::app_config::window_label
