/*
 * Builds the pet record and the desktop notice behind it. make_pet_record installs the account
 * texts and then, given a runtime, fills the record with the blocking executor, an event sender to
 * the Dorvel windows, a notice board and the built-in feed host.
 */
#include "desktop/native/app/pet_wiring.hpp"

#include "desktop/native/app/window_helpers.hpp"

#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/i18n/account_texts.hpp"
#include "desktop/native/pet/feed_link.hpp"
#include "platform/desktop_notice.hpp"
#include "platform/runtime/runtime.hpp"

#include <optional>

namespace tamboa::app {
namespace {

// The notices show on the main thread (bond_notice runs there), and the
// withdraw goes there too, so the notification is only touched from one
// thread.
bond::NoticeBoard* make_notice_board(AppHandle& app) {
  // Both seams below share this one notification through a raw pointer; it is not deleted here, so
  // the pointer stays valid for them.
  auto* notice = new platform::DesktopNotice("Tam Boa");
  bond::NoticeSeams seams;
  seams.show = [notice](std::string_view title, std::string_view body, std::chrono::milliseconds shown) {
    return notice->show(title, body, shown);
  };
  seams.withdraw = [notice] { notice->withdraw(); };
  // The loop is held by address and must outlive the notice board.
  seams.on_notice_thread = [loop = &app.loop](std::function<void()> job) { loop->run_on_main(std::move(job)); };
  return new bond::NoticeBoard(std::move(seams));
}

}  // namespace

void make_pet_record(AppHandle& app) {
  // Comes before the runtime check, so the texts are installed even when no record is made.
  i18n::install_account_texts();
  if (app.runtime == nullptr) return;
  app.pet = new pet::PetRecord{app.runtime->blocking_executor(),
                               [app](std::string_view event, const std::string& payload) {
                                 windows::emit_to_all_dorvel_windows(app, event, payload);
                               },
                               {},
                               make_notice_board(app),
                               pet::built_in_feed_host()};
}

}  // namespace tamboa::app
