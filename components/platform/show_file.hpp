#pragma once
// Shows one file in the desktop's file manager, selected in its folder.
#include <chrono>
#include <string>

namespace tamboa::platform {

// Asks the file manager on the session bus to show the file
// (org.freedesktop.FileManager1.ShowItems), waiting at most `limit` for its
// answer; when none answers, opens the file's folder instead (open_folder).
// False when the path is not absolute or nothing could be started.
bool show_file(const std::string& path, std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

}  // namespace tamboa::platform
