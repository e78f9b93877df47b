#pragma once
// The commands the application answers itself: the preview variables, the
// Dorvel window's delayed show, and closing the connect window.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/ipc/command.hpp"

#include <span>
#include <string>

namespace tamboa::app {

// A variable's value trimmed of Unicode white space with A-Z lowered; unset
// or not UTF-8 gives "".
std::string preview_word(const char* value);

std::span<const ipc::Command<AppHandle>> app_commands();

}  // namespace tamboa::app
