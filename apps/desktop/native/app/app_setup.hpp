#pragma once
// The one-time set-up on the main thread before the event loop: the hook
// program's place, the updates folder, the staged update's hand-over, the
// secondary windows, the tray, the main experience, onboarding and the
// window TAM_BOA_OPEN names. Never fails the start.
#include "desktop/native/app/app_handle.hpp"
#include "platform/shell/tray_shell.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tamboa::app {

void setup(AppHandle& app);

// Deletes older hook copies below the folder, at most four levels down.
// Symbolic links are never followed: a link is neither entered nor deleted
// through.
void clean_old_hook_copies(const std::filesystem::path& folder, std::uint8_t depth);

// TAM_BOA_SKIP_UPDATE is "1" or "true" (any case), blanks around it trimmed.
bool skip_update();

bool install_on_restart_pending(const std::filesystem::path& config);
bool install_deferred_pending(const std::filesystem::path& config);
std::filesystem::path update_wait_exe(const std::filesystem::path& config);

// TAM_BOA_OPEN trimmed, ASCII letters lower-cased; empty when unset.
std::string open_request();

// The program's tray picture: a black cat's face on an orange rounded
// square, 32 x 32.
shell::TrayPicture tray_picture();

}  // namespace tamboa::app
