#pragma once
// What set-up, the tray and the shortcuts call of subsystems that other
// issues build: the updater's housekeeping, install and relaunch, the pet
// events, the statistics card window, and the decide step. Each stands in
// for its owner's operation and does the least that keeps the start going;
// its owner replaces it.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::app::seams {

// updater::find_staged_update: none until the updater is built.
bool staged_update_present(const std::filesystem::path& config);
// updater::clear_install_on_restart: removes the marker.
void clear_install_on_restart(const std::filesystem::path& config);
// updater::take_install_deferred: removes the marker; its notice is dropped.
void take_install_deferred(const std::filesystem::path& config);
// updater::keep_previous_release: nothing yet.
void keep_previous_release(const std::filesystem::path& config);
// updater::log_step: "update step=<step>" to dorvel.log.
void log_update_step(std::string_view step);
// updater::spawn_hidden: starts the program detached; whether it started.
bool spawn_hidden(const std::filesystem::path& program, const std::vector<std::string>& args);
// updater::background_loop: no update checks until the updater is built.
void start_update_check(AppHandle app);
// updater::stage_install: refuses (none staged) until the updater is built.
std::optional<std::string> stage_install(const std::filesystem::path& config, bool card_open);
// updater::relaunch.
std::optional<std::string> relaunch(AppHandle& app);

// pet_events::record_day_open, pet_events::start_sender, pet_events::record:
// nothing is queued until the pet subsystem is built.
void record_day_open(const std::filesystem::path& config);
void start_pet_sender();
void record_pet_event(const std::filesystem::path& config, std::string_view name);

// card::show_card_window: shows and focuses the `card` window.
void show_card_window(AppHandle& app);

// cards::decide_body on the program-wide road; "err.notReady" without one.
runtime::Task<std::optional<std::string>> decide_card(AppHandle app, std::string id, std::string choice);

}  // namespace tamboa::app::seams
