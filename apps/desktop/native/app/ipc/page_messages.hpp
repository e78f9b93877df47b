#pragma once
// A page's message {"id", "cmd", "args"}, as the shell hands it over from a
// page of the program's own origin: the shell's own commands are checked
// against the grants and run here, every other name goes to the router, and
// an unknown one is answered "Command <name> not found". A message that is
// not such an object has no call to answer: it is dropped and logged.
// The calls a page makes in one turn of its script come as one message, a
// JSON array of such objects, and are taken in their order, each as if it
// had come alone.
#include "desktop/native/app/app_handle.hpp"
#include "platform/shell/window_shell.hpp"

namespace tamboa::ipc {

// Main thread.
void handle_page_message(app::AppHandle& app, const shell::PageMessage& message);

}  // namespace tamboa::ipc
