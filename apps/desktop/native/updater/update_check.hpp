#pragma once
// The background update check, started by set-up unless updates are
// skipped: it looks for new releases and stages them for the tray's update
// item.
namespace tamboa::updater {

// Returns at once; the check runs on a thread of its own.
void start_update_check();

}  // namespace tamboa::updater
