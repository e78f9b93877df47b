#pragma once
// The update commands of the pages (update_check, update_status,
// update_install_now, update_later, update_take_announce, app_relaunch,
// update_previous_info, update_rollback) as rows of the one command model.
#include "desktop/native/ipc/command.hpp"
#include "desktop/native/updater/updater_record.hpp"

#include <span>

namespace tamboa::updater {

std::span<const ipc::Command<UpdaterRecord>> update_commands();

// {"check": "on"|"off", "enabled": bool}.
std::string check_status(const UpdateSettings& settings, const std::optional<std::filesystem::path>& config);

// The rollback's preparation; none when the finishing run was started.
std::optional<std::string> prepare_rollback(const UpdaterRecord& record, const std::filesystem::path& config);

}  // namespace tamboa::updater

namespace tamboa::updater {

// Starts the background check on a detached thread of its own; it runs
// until the process ends.
void start_background_check(UpdaterRecord& record, std::function<bool()> skip_update);

}  // namespace tamboa::updater
