#pragma once
// Settings the program puts in its own environment for WebKit's processes,
// which inherit it when WebKit starts them: the system allocator instead of
// WebKit's own, with the program's heap settings, and how the pages draw.
// A child the program starts itself gets the environment without them, as
// it was.
#include <string>
#include <vector>

namespace tamboa::platform {

// Before any thread starts. A setting the environment has already is kept;
// one with the very value this would give counts as added (the launcher
// sets them before it becomes the window program, whose own WebKit reads
// them before main).
void set_web_process_environment();

// One more setting for this process's WebKit and its web processes alone
// (how they draw), set only when the environment has none: a value of the
// user's own is kept and passed on. Name and value must outlive the process.
void add_web_process_setting(const char* name, const char* value);

// This process's environment as a child it starts itself inherits it:
// without what the two calls above added.
std::vector<std::string> child_environment();

// The names it added.
std::vector<std::string> web_process_names();

}  // namespace tamboa::platform
