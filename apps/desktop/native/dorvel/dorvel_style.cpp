/*
 * Saves a new style for the Dorvel window and tells the pages about it. The command runs the load,
 * normalise and write steps as one blocking job, then returns the job's error or carries on with
 * the old and new style. After a good write it marks the window as revealed, posts a new placement
 * to the main thread and then sends the event. Other code uses the same sending function after a
 * drop.
 */
#include "desktop/native/dorvel/dorvel_style.hpp"

#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/settings/normalize.hpp"
#include "desktop/native/settings/write.hpp"
#include "platform/runtime/blocking_job.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::dorvel {

StyleOutcome save_dorvel_style(std::string_view style) {
  settings::UiSettings ui = settings::load_ui_settings();
  StyleSaved saved;
  saved.previous = ui.style;
  ui.style = std::string(style);
  // Normalising may replace an unknown word, so the saved style is read back from the result and
  // not from the argument.
  ui = settings::normalize_settings_json(std::move(ui));
  saved.saved = ui.style;
  if (auto error = settings::write_ui_settings(ui)) return {std::nullopt, std::move(*error)};
  return {std::move(saved), {}};
}

void emit_to_all_dorvel_windows(place::DorvelShell& d, std::string_view event, std::string payload) {
  // Read on the calling thread and carried into the job, which skips the mirror that was being
  // built when the call was made.
  const auto creating = d.record.mirror_being_created.get();
  place::DorvelShell* shell = &d;
  d.loop.run_on_main([shell, creating, event = std::string(event), payload = std::move(payload)] {
    for (const std::string_view label : app_config::window_label::dorvel_windows) {
      if (creating && *creating == label) continue;
      if (!shell->windows.exists(label)) continue;
      // The shell has no event between pages of its own: sent to every
      // window, the event reaches each page once, as through one window.
      shell->windows.emit_all(event, payload);
      return;
    }
  });
}

namespace {

struct StyleArgs {
  std::string style;
  static constexpr auto fields = std::tuple{ipc::field("style", &StyleArgs::style)};
};

runtime::Task<ipc::Answer> set_dorvel_style(place::DorvelShell& d, StyleArgs args) {
  std::string style = std::move(args.style);
  // The job holds its own copy of the style, so it does not depend on this coroutine's locals
  // while it runs.
  auto job = runtime::run_blocking_or_none(d.blocking, [style] { return save_dorvel_style(style); });
  const std::optional<StyleOutcome> outcome = co_await std::move(job);
  if (!outcome) co_return ipc::failure(i18n::tr("err.background"));
  if (!outcome->saved) co_return ipc::failure(outcome->error);
  const StyleSaved& saved = *outcome->saved;
  // Compared as written: an unknown word that falls back to the stored
  // style is no change.
  if (saved.previous != saved.saved && d.seams.record_quest) d.seams.record_quest("dorvel-style");
  d.record.revealed.store(true);
  place::DorvelShell* shell = &d;
  // The window may close before the job runs, so its existence is checked inside the job and not
  // before posting.
  d.loop.run_on_main([shell] {
    if (shell->windows.exists(place::main_dorvel_label)) {
      settings::reapply_dorvel_placement(*shell, place::main_dorvel_label);
    }
  });
  emit_to_all_dorvel_windows(d, "dorvel-style", nlohmann::json(saved.saved).dump());
  co_return ipc::success();
}

constexpr ipc::Command<place::DorvelShell> style_rows[] = {
    ipc::command<&set_dorvel_style>("set_dorvel_style"),
};

}  // namespace

std::span<const ipc::Command<place::DorvelShell>> style_commands() { return style_rows; }

}  // namespace tamboa::dorvel
