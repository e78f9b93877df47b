#include "desktop/native/pet/pet_commands.hpp"

#include "account/pet/pet_stats.hpp"
#include "account/pet/pet_view.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/pet/pet_screen.hpp"
#include "platform/runtime/runtime.hpp"

#include <exception>
#include <optional>

namespace tamboa::pet {
namespace {

struct ChooseArgs {
  std::string species;
  std::string name;
  static constexpr auto fields =
      std::tuple{ipc::field("species", &ChooseArgs::species), ipc::field("name", &ChooseArgs::name)};
};

// The body's value, or none when the job could not be joined. Lambdas and
// tasks are named, never temporaries in a co_await: GCC 12 may destroy
// those twice.
template <class F>
runtime::Task<std::optional<std::invoke_result_t<F&>>> on_pool(runtime::Executor pool, F fn) {
  std::optional<std::invoke_result_t<F&>> value;
  try {
    auto job = runtime::run_blocking(pool, std::move(fn));
    value = co_await std::move(job);
  } catch (const std::exception&) {
  }
  co_return value;
}

ipc::Answer background_stopped() { return ipc::failure(i18n::tr("err.background")); }

ipc::Answer view_answer(const std::optional<account::PetView>& view) {
  return view ? ipc::success_text(account::pet_view_json(*view)) : background_stopped();
}

runtime::Task<ipc::Answer> pet_screen(PetRecord& pet, ipc::NoArgs) {
  auto body = [access = pet.access] { return load_pet_screen(access); };
  auto job = on_pool(pet.blocking, std::move(body));
  const auto view = co_await std::move(job);
  co_return view_answer(view);
}

runtime::Task<ipc::Answer> pet_opened(PetRecord& pet, ipc::NoArgs) {
  auto body = [access = pet.access] { return mark_seen(access); };
  auto job = on_pool(pet.blocking, std::move(body));
  const auto view = co_await std::move(job);
  co_return view_answer(view);
}

runtime::Task<ipc::Answer> pet_choose(PetRecord& pet, ChooseArgs args) {
  auto body = [access = pet.access, species = args.species, name = args.name] {
    return pet_choose_blocking(species, name, access);
  };
  auto job = on_pool(pet.blocking, std::move(body));
  const auto chosen = co_await std::move(job);
  if (!chosen) co_return background_stopped();
  if (!*chosen) co_return ipc::failure(chosen->error);
  const account::PetView& view = *chosen->value;
  broadcast_pet(pet.to_dorvel_windows, view.species, view.name);
  co_return ipc::success_text(account::pet_view_json(view));
}

runtime::Task<ipc::Answer> pet_stats(PetRecord& pet, ipc::NoArgs) {
  auto body = [access = pet.access] { return pet_stats_blocking(access); };
  auto job = on_pool(pet.blocking, std::move(body));
  const auto stats = co_await std::move(job);
  co_return stats ? ipc::success_text(account::pet_stats_view(*stats)) : background_stopped();
}

constexpr ipc::Command<PetRecord> rows[] = {
    ipc::command<&pet_screen>("pet_screen"),
    ipc::command<&pet_choose>("pet_choose"),
    ipc::command<&pet_opened>("pet_opened"),
    ipc::command<&pet_stats>("pet_stats"),
};

}  // namespace

std::span<const ipc::Command<PetRecord>> pet_commands() { return rows; }

}  // namespace tamboa::pet
