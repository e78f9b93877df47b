#pragma once
// After a port change: do the agents' hook entries still reach the bridge?
// Command hooks run the hook program, which reads bridge.json at every run;
// only an HTTP hook entry in Claude Code's settings names the port itself.
namespace tamboa::app {

// True when Claude Code's settings hold no HTTP hook entry (or there is no
// home folder to look in), or its entries were re-applied with the current
// hook command; false when the command or the repair failed.
bool check_hook_endpoint();

}  // namespace tamboa::app
