/*
 * Connects the onboarding page's calls to the work behind them. The step query answers directly,
 * while the practice card and the finish are coroutines that wait for the card slot and the
 * blocking pool. Both coroutines work through one shared Onboarding and end by calling a window
 * seam, once the card list or the set-up flag is already stored.
 */
#include "desktop/native/onboard/onboard_commands.hpp"

#include <exception>
#include <optional>
#include <string>

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/onboard/onboard_step.hpp"
#include "desktop/native/onboard/practice_card.hpp"
#include "desktop/native/onboard/setup_flag.hpp"
#include "desktop/native/pet/pet_screen.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text.hpp"

namespace tamboa::onboard {
namespace {

using ipc::Answer;
using ipc::field;
using ipc::NoArgs;

struct TryCardArgs {
  std::string species;
  std::string name;
  static constexpr auto fields = std::tuple{field("species", &TryCardArgs::species),
                                            field("name", &TryCardArgs::name)};
};

// The namespace is spelled out because the plain name finds this handler first, not the public
// function without parameters.
Answer onboard_step(Onboarding&, const NoArgs&) { return ipc::success(onboard::onboard_step()); }

runtime::Task<Answer> onboard_try_card(Onboarding& onboarding, TryCardArgs args) {
  if (onboarding.seams.show_dorvel) onboarding.seams.show_dorvel();
  pet::broadcast_pet(onboarding.seams.to_dorvel_windows, text::trim(args.species), text::trim(args.name));
  const Card card = practice_card();
  {
    // The inner scope gives the slot back before the card is sent, so the seam does not run with
    // the list held.
    auto held = co_await onboarding.cards.lock();
    *held = {card};
  }
  if (onboarding.seams.to_dorvel) onboarding.seams.to_dorvel("permissions", cards::serialize_cards({card}));
  co_return ipc::success();
}

runtime::Task<Answer> onboard_finish(Onboarding& onboarding, NoArgs) {
  // Three outcomes: empty when the job threw, an inner text when saving failed, an inner none on
  // success.
  std::optional<std::optional<std::string>> done;
  try {
    auto job = runtime::run_blocking(onboarding.blocking, [] { return onboard_finish_blocking(); });
    done = co_await std::move(job);
  } catch (const std::exception&) {
    done.reset();
  }
  if (!done) co_return ipc::failure(i18n::tr("err.background"));
  if (*done) co_return ipc::failure(**done);
  if (onboarding.seams.finish_windows) onboarding.seams.finish_windows();
  co_return ipc::success();
}

constexpr ipc::Command<Onboarding> rows[] = {
    ipc::command<&onboard_step>("onboard_step"),
    ipc::command<&onboard_try_card>("onboard_try_card"),
    ipc::command<&onboard_finish>("onboard_finish"),
};

}  // namespace

std::span<const ipc::Command<Onboarding>> onboard_commands() { return rows; }

}  // namespace tamboa::onboard
