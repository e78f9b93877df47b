/*
 * Keeps the saved pet and the account in step. A choice is saved as pending first and only then
 * sent, so a failed request does not lose it; loading the screen sends what is still pending
 * before it asks the account, and merges the reply into the saved record. The calls keep nothing
 * in memory between them: the files are the state they share, and mark_seen and pet_stats_blocking
 * hold a file lock around their own read and write.
 */
#include "desktop/native/pet/pet_screen.hpp"

#include "account/pet/file_lock.hpp"
#include "account/pet/merge_reply.hpp"
#include "account/pet/saved_pet.hpp"
#include "account/seal/seal_material.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/pet/pet_local.hpp"
#include "desktop/native/pet/pet_reply.hpp"

#include <chrono>

namespace tamboa::pet {
namespace {

std::filesystem::path config_folder() {
  const auto folder = diag::config_dir();
  return folder ? *folder : std::filesystem::path();
}

// A clock set before 1970 gives 0; the cast alone would turn a negative count into a huge number.
std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// None when there is nothing to send; otherwise a view, even on failure, so the caller can tell
// that the sending was tried.
std::optional<account::PetView> send_pending(const std::filesystem::path& config,
                                             const std::vector<std::string>& material,
                                             const account::PetView& local, const account::PetAccess& access,
                                             std::string* failure) {
  if (!local.chosen || !local.pending) return std::nullopt;
  const auto reply = put_pet(local.species, local.name, access);
  if (!reply) {
    if (failure != nullptr) *failure = reply.error();
    // Read again from disk, since the record may have changed while the request ran. The reason is
    // put on this view only and is not saved here.
    account::PetView view = saved_pet_view(config, material);
    view.note = reply.error();
    return view;
  }
  // The choice that was sent goes along so that the merge can settle it; a merge without it leaves
  // a pending choice pending.
  const auto merged = account::merge_pet_reply(config, material, *reply, {},
                                               account::PetChoice{local.species, local.name});
  return merged ? *merged : local;
}

}  // namespace

std::optional<account::PetView> send_pending_choice(const account::PetAccess& access, std::string* failure) {
  const auto config = config_folder();
  const auto material = account::seal_material(config);
  return send_pending(config, material, saved_pet_view(config, material), access, failure);
}

account::PetView load_pet_screen(const account::PetAccess& access) {
  const auto config = config_folder();
  const auto material = account::seal_material(config);
  const account::PetView local = saved_pet_view(config, material);
  // Whether the sending worked or not, its view is the answer and no GET follows.
  if (auto sent = send_pending(config, material, local, access, nullptr)) return *sent;
  const auto reply = account::pet_request("GET", "/pet", std::nullopt, access);
  if (!reply || reply->status != 200) return local;
  auto object = read_reply_object(reply->body);
  // A reply without a pet is not merged, so the record stays as it was.
  if (!object || !object->contains("pet")) return local;
  const auto merged = account::merge_pet_reply(config, material, std::move(*object), {});
  return merged ? *merged : local;
}

platform::Result<account::PetView> pet_choose_blocking(std::string_view species, std::string_view name,
                                                       const account::PetAccess& access) {
  using R = platform::Result<account::PetView>;
  const auto config = config_folder();
  const auto material = account::seal_material(config);
  const auto saved = save_choice_locally(config, material, species, name);
  if (!saved) return R(std::unexpect, saved.error());
  const account::PetView& kept = *saved;
  // Sends the saved values and not the arguments: "  Mochi " was saved as "Mochi".
  const auto reply = put_pet(kept.species, kept.name, access);
  if (!reply) {
    account::PetView view = saved_pet_view(config, material);
    view.note = reply.error();
    return R(std::move(view));
  }
  const auto merged = account::merge_pet_reply(config, material, *reply, i18n::tr("note.account"),
                                               account::PetChoice{kept.species, kept.name});
  return R(merged ? *merged : kept);
}

account::PetView mark_seen(const account::PetAccess& access) {
  // Loaded before the write below, so the answer keeps the old seen time.
  account::PetView view = load_pet_screen(access);
  const std::uint64_t now = now_seconds();
  const auto config = config_folder();
  const auto material = account::seal_material(config);
  if (account::can_seal(material)) {
    const std::lock_guard hold(account::file_lock(config / account::PET_FILE));
    // Loaded again under the lock, so that only seen_at changes in whatever record is there now;
    // where there is no record, none is made.
    if (auto loaded = account::load_saved_pet(config, material)) {
      loaded->pet.seen_at = now;
      (void)account::save_saved_pet(config, material.front(), loaded->pet);
    }
  }
  pet_events::record(config, "see-pet");
  pet_events::start_sender();
  return view;
}

account::PetStats pet_stats_blocking(const account::PetAccess& access) {
  const auto config = config_folder();
  const auto reply = account::pet_request("GET", "/pet", std::nullopt, access);
  std::optional<nlohmann::ordered_json> body;
  if (reply && reply->status == 200) body = account::parse_strict_json(reply->body, false);
  if (!body) return account::load_pet_stats(config).value_or(account::PetStats{});
  account::PetStats stats = account::bond_from_reply(*body);
  // Taken after the request, so the lock is not held while the network is slow. Reading, comparing
  // and saving under one lock keeps two calls from both finding the old level.
  const std::lock_guard hold(account::file_lock(config / account::PET_STATS_FILE));
  const auto cache = account::load_pet_stats(config);
  // A cached level 1 and a reply of 2 give new_level 2; once 2 is cached, the next reply of 2 sets
  // nothing here. Without a cache there is nothing to rise from.
  if (cache && cache->level < stats.level) stats.new_level = stats.level;
  (void)account::save_pet_stats(config, stats);
  return stats;
}

void broadcast_pet(const std::function<void(std::string_view event, const std::string& payload)>& to_dorvel_windows,
                   std::string_view species, std::string_view name) {
  if (species.empty() || !to_dorvel_windows) return;
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["species"] = std::string(species);
  payload["name"] = std::string(name);
  // Bytes that are not UTF-8 become replacement characters; the default handler would throw.
  to_dorvel_windows("dorvel-pet", payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace tamboa::pet
