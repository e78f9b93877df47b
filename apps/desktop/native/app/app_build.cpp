#include "desktop/native/app/app_build.hpp"

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app/ipc/page_messages.hpp"
#include "desktop/native/cards/page_lifecycle.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app/window_records.hpp"
#include "desktop/native/assets/asset_request.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/page_recovery.hpp"
#include "desktop/native/windows/open_in_browser.hpp"
#include "platform/posix_io.hpp"

#include <unistd.h>

namespace tamboa::app {
namespace {

std::string_view load_word(shell::PageLoadKind kind) {
  return kind == shell::PageLoadKind::finished ? "finished" : "started";
}

// The stop first, so the page loaded again turns the bridge's flag on after
// it went off, never before.
runtime::Task<void> page_process_ended(AppHandle app, std::string label) {
  if (app.road != nullptr) {
    auto stopping = web_process_terminated(*app.road, label);
    co_await std::move(stopping);
  }
  if (label == app_config::window_label::dorvel && app.dorvel != nullptr) {
    place::DorvelShell* dorvel = app.dorvel;
    app.loop.run_on_main([dorvel] { dorvel::recover_page(*dorvel); });
  }
}

}  // namespace

void install_shell_handlers(AppHandle& app) {
  if (app.windows == nullptr || app.config == nullptr) return;
  const app_config::AppConfig* config = app.config;
  app.windows->serve_origin([config](std::string_view path) -> std::optional<shell::SchemeResponse> {
    const assets::AssetSource source{config->assets, config->script_hashes, config->security_policy};
    auto found = assets::asset_request(source, path);
    if (!found) return std::nullopt;
    return shell::SchemeResponse{std::move(found->bytes), std::move(found->content_type),
                                 std::move(found->content_security_policy)};
  });
  app.windows->on_external_link([](std::string_view url) { windows::open_in_browser(url); });
  app.windows->on_page_message([app](const shell::PageMessage& message) mutable {
    ipc::handle_page_message(app, message);
  });
  app.windows->on_window_event([app](const shell::WindowEvent& event) mutable {
    return windows::on_window_event(app, event);
  });
  // A dead Dorvel page is the page's stop: waiting requests go back to
  // their hooks at once instead of at the page time limit. The window then
  // shows its compact face and loads the page again, whose mount makes it
  // live; a later request gets its card.
  app.windows->on_web_process_terminated([app](std::string_view label) mutable {
    windows::on_web_process_ended(app, label);
    spawn_task(app, page_process_ended(app, std::string(label)));
  });
  app.windows->on_page_load([app](const shell::PageLoad& load) mutable {
    diag::append_log(diag::LogFile::diag, "page-load window=" + load.label + " " + std::string(load_word(load.kind)) +
                                     " url=" + load.url);
    windows::on_page_load(app, load);
  });
}

void create_windows(AppHandle& app) {
  if (app.windows == nullptr || app.config == nullptr) return;
  const shell::PageOrigin origin;
  for (const app_config::WindowSpec& spec : app.config->windows) {
    if (!spec.create_at_start) continue;
    shell::WindowRecord record = window_record(spec, origin, app.config->default_window_icon_png);
    if (windows::page_loads_on_first_show(spec.label)) record.url.clear();
    if (auto error = app.windows->create_window(record)) {
      platform::write_all(STDERR_FILENO, "window " + spec.label + " was not created: " + *error + "\n");
    }
  }
}

}  // namespace tamboa::app
