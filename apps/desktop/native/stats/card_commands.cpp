/*
 * Answers the page's card commands by turning decoded arguments into jobs on the blocking pool and
 * their results into answers. The commands share one CardRecord, which supplies the configuration
 * folder, the permitted sites and the hooks that open windows and addresses. Addresses pass a
 * check against the permitted sites before they go to the browser. The `_blocking` functions hold
 * the work itself and can be called without the command layer.
 */
#include "desktop/native/stats/card_commands.hpp"

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/stats/card_image.hpp"
#include "desktop/native/stats/card_numbers.hpp"
#include "desktop/native/windows/open_in_browser.hpp"
#include "platform/runtime/blocking_job.hpp"
#include "platform/text.hpp"

namespace tamboa::card {
namespace {

using ipc::Answer;

struct CardNumbersArgs {
  std::string period;
  std::string pet;
  std::string look;
  std::int32_t offset_secs = 0;
  std::optional<std::string> lang;
  static constexpr auto fields =
      std::tuple{ipc::field("period", &CardNumbersArgs::period), ipc::field("pet", &CardNumbersArgs::pet),
                 ipc::field("look", &CardNumbersArgs::look), ipc::field("offsetSecs", &CardNumbersArgs::offset_secs),
                 ipc::field("lang", &CardNumbersArgs::lang)};
};

struct SaveArgs {
  std::string format;
  std::string png_base64;
  static constexpr auto fields =
      std::tuple{ipc::field("format", &SaveArgs::format), ipc::field("pngBase64", &SaveArgs::png_base64)};
};

struct UrlArgs {
  std::string url;
  static constexpr auto fields = std::tuple{ipc::field("url", &UrlArgs::url)};
};

// None both when the hook is not set and when it finds no folder, so callers need to handle only
// one case.
std::optional<std::filesystem::path> config_of(const CardRecord& record) {
  return record.config_dir ? record.config_dir() : std::nullopt;
}

// The answer when the pool gave no result for a job, as opposed to a job that ran and failed.
Answer background_stopped() { return ipc::failure(i18n::tr("err.background")); }

runtime::Task<Answer> card_numbers_command(CardRecord& record, CardNumbersArgs args) {
  CardAsk ask{std::move(args.period), std::move(args.pet), std::move(args.look), args.offset_secs,
              std::move(args.lang)};
  // The arguments move into the job, but the record is held by reference and must outlive both the
  // job and the waiting task.
  auto body = [&record, ask = std::move(ask)] { return card_numbers(ask, config_of(record)); };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto figures = co_await std::move(job);
  // Two layers: the outer one is empty when the job gave no result, the inner one holds the
  // figures or an error. That error is already translated and goes out as it is.
  if (!figures) co_return background_stopped();
  if (!*figures) co_return ipc::failure(figures->error());
  co_return ipc::success(**figures);
}

runtime::Task<Answer> save_card_png_command(CardRecord& record, SaveArgs args) {
  auto body = [&record, args = std::move(args)]() -> Answer {
    const auto config = config_of(record);
    if (!config) return ipc::failure(i18n::tr("err.cardSave"));
    const auto saved = save_card_png(*config, args.format, args.png_base64);
    // Unlike the error of card_numbers, this one is still a key and has to be translated here.
    if (!saved) return ipc::failure(i18n::tr(saved.error()));
    return ipc::success(saved->string());
  };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto answer = co_await std::move(job);
  co_return answer ? *answer : background_stopped();
}

runtime::Task<Answer> open_card_post_command(CardRecord& record, UrlArgs args) {
  auto body = [&record, url = std::move(args.url)] { return open_card_post_blocking(record, url); };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  // An optional inside an optional: the outer one is empty when the job gave no result, the inner
  // one when there is no refusal, which becomes a null answer.
  const auto refusal = co_await std::move(job);
  co_return refusal ? ipc::refused_or_null(*refusal) : background_stopped();
}

runtime::Task<Answer> open_url_command(CardRecord& record, UrlArgs args) {
  auto body = [&record, url = std::move(args.url)] { return open_url_blocking(record, url); };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto refusal = co_await std::move(job);
  co_return refusal ? ipc::refused_or_null(*refusal) : background_stopped();
}

runtime::Task<Answer> open_card_command(CardRecord& record, ipc::NoArgs) {
  // Runs directly in the task without the pool, and the answer is a success even when no window
  // hook is set.
  show_card_window(record);
  co_return ipc::success();
}

// The names are what pages call; renaming one breaks its callers.
constexpr ipc::Command<CardRecord> rows[] = {
    ipc::command<&card_numbers_command>("card_numbers"),
    ipc::command<&save_card_png_command>("save_card_png"),
    ipc::command<&open_card_post_command>("open_card_post"),
    ipc::command<&open_card_command>("open_card"),
    ipc::command<&open_url_command>("open_url"),
};

std::optional<std::string> open_checked(const CardRecord& record, std::string_view address) {
  return windows::open_in_browser(address, record.open_uri);
}

}  // namespace

void show_card_window(const CardRecord& record) {
  if (record.show_window) record.show_window();
}

std::optional<std::string> open_url_blocking(const CardRecord& record, std::string_view url) {
  if (!may_open_page(record.sites, url)) return i18n::tr("err.pageHere");
  // Recorded before the browser is asked, so the share counts even if opening then fails. Without
  // a configuration folder the event is skipped and the page still opens.
  if (shares_feed_link(record.sites, url)) {
    if (const auto config = config_of(record)) {
      // Written first, so that the event is already there when the sender starts.
      pet_events::record(*config, "share-link");
      if (record.start_pet_sender) record.start_pet_sender(*config);
    }
  }
  // The text the checks passed, not the one with its blanks around it.
  return open_checked(record, text::trim(url));
}

// Has its own check, may_open_post, and records no pet event, unlike open_url_blocking.
std::optional<std::string> open_card_post_blocking(const CardRecord& record, std::string_view url) {
  if (!may_open_post(record.sites, url)) return i18n::tr("err.pageHere");
  return open_checked(record, text::trim(url));
}

std::span<const ipc::Command<CardRecord>> card_commands() { return rows; }

}  // namespace tamboa::card
