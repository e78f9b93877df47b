/*
 * Answers the page's pet commands by decoding their arguments, running the work and wrapping the
 * outcome as an ipc::Answer. Account work is packed into a closure, run on the blocking pool and
 * awaited, so the calling thread is not held up by a request or a file. An empty result from the
 * pool means the job gave nothing, which is kept apart from an error the job itself reports.
 * PetRecord is the state the handlers share: it supplies the pool, the account access, the feed
 * host, the notices and the way to the windows.
 */
#include "desktop/native/pet/pet_commands.hpp"

#include "account/pet/pet_stats.hpp"
#include "account/pet/pet_view.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/pet/bond_plan.hpp"
#include "desktop/native/pet/feed_link.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/pet/pet_screen.hpp"
#include "desktop/native/pet/wardrobe.hpp"
#include "platform/text.hpp"
#include "platform/runtime/blocking_job.hpp"
#include "platform/runtime/runtime.hpp"

#include <exception>
#include <optional>
#include <variant>

namespace tamboa::pet {
namespace {

struct ChooseArgs {
  std::string species;
  std::string name;
  static constexpr auto fields =
      std::tuple{ipc::field("species", &ChooseArgs::species), ipc::field("name", &ChooseArgs::name)};
};

struct NoteShareArgs {
  std::string via;
  static constexpr auto fields = std::tuple{ipc::field("via", &NoteShareArgs::via)};
};

struct PlanArgs {
  // Kept as raw JSON so that bond::decode_ask does the checking and can word the reason for the
  // key that fails.
  nlohmann::json ask;
  static constexpr auto fields = std::tuple{ipc::field("ask", &PlanArgs::ask)};
};

struct NoticeArgs {
  std::string text;
  static constexpr auto fields = std::tuple{ipc::field("text", &NoticeArgs::text)};
};

struct EquipArgs {
  std::string slot;
  std::string item_id;
  static constexpr auto fields =
      std::tuple{ipc::field("slot", &EquipArgs::slot), ipc::field("itemId", &EquipArgs::item_id)};
};

struct UnlockArgs {
  std::string id;
  bool enabled = false;
  static constexpr auto fields =
      std::tuple{ipc::field("id", &UnlockArgs::id), ipc::field("enabled", &UnlockArgs::enabled)};
};

ipc::Answer background_stopped() { return ipc::failure(i18n::tr("err.background")); }

// For jobs that have no error of their own: an empty optional can here mean just one thing, that
// the job ended without a result.
ipc::Answer view_answer(const std::optional<account::PetView>& view) {
  return view ? ipc::success_text(account::pet_view_json(*view)) : background_stopped();
}

runtime::Task<ipc::Answer> pet_screen(PetRecord& pet, ipc::NoArgs) {
  // The closure holds its own copy of the access, because it runs on another thread and should not
  // reach into the record from there. The other pool commands capture in the same way.
  auto body = [access = pet.access] { return load_pet_screen(access); };
  auto job = runtime::run_blocking_or_none(pet.blocking, std::move(body));
  const auto view = co_await std::move(job);
  co_return view_answer(view);
}

runtime::Task<ipc::Answer> pet_opened(PetRecord& pet, ipc::NoArgs) {
  auto body = [access = pet.access] { return mark_seen(access); };
  auto job = runtime::run_blocking_or_none(pet.blocking, std::move(body));
  const auto view = co_await std::move(job);
  co_return view_answer(view);
}

// Saves the choice and, once that has succeeded, tells the Dorvel windows. The record is used
// again after the await, so it must outlive the suspended command.
runtime::Task<ipc::Answer> pet_choose(PetRecord& pet, ChooseArgs args) {
  auto body = [access = pet.access, species = args.species, name = args.name] {
    return pet_choose_blocking(species, name, access);
  };
  auto job = runtime::run_blocking_or_none(pet.blocking, std::move(body));
  const auto chosen = co_await std::move(job);
  // Two layers are opened in order: the outer optional says whether the job finished, the inner
  // result whether the choice was accepted. Reading the inner one first would dereference an empty
  // optional.
  if (!chosen) co_return background_stopped();
  if (!*chosen) co_return ipc::failure(chosen->error());
  const account::PetView& view = **chosen;
  // Sends the species and name from the returned view, not from the arguments, so the windows show
  // what the job settled on.
  broadcast_pet(pet.to_dorvel_windows, view.species, view.name);
  co_return ipc::success_text(account::pet_view_json(view));
}

runtime::Task<ipc::Answer> pet_stats(PetRecord& pet, ipc::NoArgs) {
  auto body = [access = pet.access] { return pet_stats_blocking(access); };
  auto job = runtime::run_blocking_or_none(pet.blocking, std::move(body));
  const auto stats = co_await std::move(job);
  co_return stats ? ipc::success_text(account::pet_stats_view(*stats)) : background_stopped();
}

// Records only; the sender takes the file's lock just to take and to
// commit a batch, so this never waits for the account.
ipc::Answer pet_note_share(PetRecord& pet, NoteShareArgs args) {
  // Any other way of sharing is answered with success and leaves no event.
  if (text::trim(args.via) != "copy") return ipc::success();
  if (const auto config = diag::config_dir()) {
    pet_events::record(*config, "share-link");
    // Started even when record() added nothing, as happens for a share already queued or sent, so
    // events left by an earlier failed run get another try.
    pet_events::start_sender(*config, pet.access);
  }
  return ipc::success();
}

ipc::Answer bond_plan(PetRecord&, PlanArgs args) {
  auto ask = bond::decode_ask(args.ask);
  // decode_ask gives either the ask or a text. The text is the failure reason and must be ruled
  // out before std::get, which throws on the wrong alternative.
  if (auto* reason = std::get_if<std::string>(&ask)) return ipc::failure(ipc::invalid_args("ask", "bond_plan", *reason));
  return ipc::success_text(bond::plan_json(bond::bond_plan(std::get<bond::BondAsk>(ask))));
}

ipc::Answer bond_notice(PetRecord& pet, NoticeArgs args) {
  // Answers false when the record has no notices object, otherwise what post() returns.
  return ipc::success(pet.notices != nullptr && pet.notices->post(args.text));
}

// Shared tail of pet_equip and pet_unlock: runs the change as one pool job and answers with the
// pet view it returns. The change must return a result holding a PetView or an error text. It is
// taken by value, so it lives in this coroutine's frame and does not depend on the caller's.
template <class Change>
runtime::Task<ipc::Answer> change_on_pool(PetRecord& pet, Change change) {
  auto job = runtime::run_blocking_or_none(pet.blocking, std::move(change));
  const auto changed = co_await std::move(job);
  if (!changed) co_return background_stopped();
  if (!*changed) co_return ipc::failure(changed->error());
  co_return ipc::success_text(account::pet_view_json(**changed));
}

runtime::Task<ipc::Answer> pet_equip(PetRecord& pet, EquipArgs args) {
  auto body = [access = pet.access, slot = args.slot, item = args.item_id] {
    return pet_equip_blocking(slot, item, access);
  };
  auto answer = change_on_pool(pet, std::move(body));
  co_return co_await std::move(answer);
}

runtime::Task<ipc::Answer> pet_unlock(PetRecord& pet, UnlockArgs args) {
  auto body = [access = pet.access, id = args.id, enabled = args.enabled] {
    return pet_unlock_blocking(id, enabled, access);
  };
  auto answer = change_on_pool(pet, std::move(body));
  co_return co_await std::move(answer);
}

runtime::Task<ipc::Answer> feed_link(PetRecord& pet, ipc::NoArgs) {
  auto body = [access = pet.access, host = pet.feed_host] { return feed_link_blocking(host, access); };
  auto job = runtime::run_blocking_or_none(pet.blocking, std::move(body));
  const auto view = co_await std::move(job);
  if (!view) co_return background_stopped();
  if (!*view) co_return ipc::failure(view->error());
  co_return ipc::success_text(feed_link_json(**view));
}

// The text is the name the page calls, the template argument the handler behind it. The array has
// static storage, so the span from pet_commands() stays valid for the whole run.
constexpr ipc::Command<PetRecord> rows[] = {
    ipc::command<&pet_screen>("pet_screen"),
    ipc::command<&pet_choose>("pet_choose"),
    ipc::command<&pet_opened>("pet_opened"),
    ipc::command<&pet_stats>("pet_stats"),
    ipc::command<&pet_note_share>("pet_note_share"),
    ipc::command<&bond_plan>("bond_plan"),
    ipc::command<&bond_notice>("bond_notice"),
    ipc::command<&pet_equip>("pet_equip"),
    ipc::command<&pet_unlock>("pet_unlock"),
    ipc::command<&feed_link>("feed_link"),
};

}  // namespace

std::span<const ipc::Command<PetRecord>> pet_commands() { return rows; }

}  // namespace tamboa::pet
