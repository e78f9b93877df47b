/*
 * Folds an account reply into the saved pet and returns the resulting view. The reply is scrubbed
 * and checked first; then load, change and save run under the file's lock. A local choice that is
 * still pending survives unless this reply answers exactly that choice.
 */
#include "account/pet/merge_reply.hpp"

#include "account/native_text.hpp"
#include "account/pet/file_lock.hpp"

namespace tamboa::account {

std::string saved_offline_text() {
  return native_text("err.savedOffline", "Saved on this computer. It will sync when the account can be reached.");
}

std::string account_reply_text() { return native_text("err.accountReply", "The account sent an unexpected reply."); }

bool can_seal(const std::vector<std::string>& material) { return !material.empty() && !material.front().empty(); }

platform::Result<PetView> merge_pet_reply(const std::filesystem::path& config,
                                          const std::vector<std::string>& material, nlohmann::ordered_json reply,
                                          std::string note, const std::optional<PetChoice>& sent) {
  using R = platform::Result<PetView>;
  // Also guards the material.front() call used for saving below.
  if (!can_seal(material)) return R(std::unexpect, saved_offline_text());
  scrub_secret_keys(reply);
  if (!reply.is_object()) return R(std::unexpect, account_reply_text());

  // Held until return, so no other writer using this lock can change the file between load and
  // save.
  const std::lock_guard hold(file_lock(config / PET_FILE));
  const auto loaded = load_saved_pet(config, material);
  SavedPet pet = loaded ? loaded->pet : SavedPet{};
  // Both species and name must match what was sent. If the user renamed the pet from "Ann" to
  // "Bob" while "Ann" was on its way, the reply to "Ann" leaves "Bob" pending.
  const bool answers_pending =
      loaded && pet.pending && sent && sent->species == pet.species && sent->name == pet.name;
  // A choice still on its way must not be undone by an unrelated reply
  // (a batch of pet events, a wardrobe change).
  const bool keep_choice = loaded && pet.pending && !answers_pending;
  if (!keep_choice) {
    const auto species = reply.find("pet") != reply.end() && reply["pet"].is_object() ? &reply["pet"] : nullptr;
    if (species != nullptr) {
      const auto& p = *species;
      if (const auto it = p.find("species"); it != p.end() && it->is_string() && find_species(it->get<std::string>())) {
        pet.species = it->get<std::string>();
      }
      if (const auto it = p.find("name"); it != p.end() && it->is_string()) {
        // Checked against the species just taken over, so the species has to be read first. A
        // refused name leaves the old one.
        if (const auto ok = validate_pet_choice(pet.species, it->get<std::string>())) pet.name = ok->name;
      }
    }
    // Cleared even when the reply has no "pet" object; species and name then stay as saved.
    pet.pending = false;
  }
  // Moved only now, because `p` above refers into the reply. The account data is replaced even
  // when the pending choice is kept.
  pet.account = std::move(reply);
  if (auto failed = save_saved_pet(config, material.front(), pet)) return R(std::unexpect, std::move(*failed));
  return R(view_of(pet, std::move(note)));
}

}  // namespace tamboa::account
