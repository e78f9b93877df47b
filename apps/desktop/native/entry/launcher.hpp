#pragma once
// The desktop program's launcher. Hook entries run tam-boa-desktop for every
// hook event, so that file answers hooks itself without the window
// libraries, whose loading alone costs many times a hook's run; every other
// use replaces the process with the window program installed beside it,
// which keeps the process id, arguments and environment.
#include <string>
#include <string_view>

namespace tamboa::main {

inline constexpr std::string_view window_program_file = "tam-boa-desktop-ui";

// The window program beside the launcher's own image; empty for an image
// path without a folder.
std::string window_program_beside(std::string_view own_image);

// main() of tam-boa-desktop.
int launcher_main(int argc, char** argv);

}  // namespace tamboa::main
