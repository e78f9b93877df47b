/*
 * Reads and saves the user's pet in the configuration folder and sends a choice to the account
 * service. Both file functions take the pet file's lock around a load followed by a save, so a
 * change made by someone else in between is not overwritten. save_choice_locally and put_pet
 * handle the same species and name, one on disk and one over the network, and neither calls the
 * other.
 */
#include "desktop/native/pet/pet_local.hpp"

#include "account/pet/file_lock.hpp"
#include "account/pet/merge_reply.hpp"
#include "account/pet/saved_pet.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/pet/pet_reply.hpp"

namespace tamboa::pet {

account::PetView saved_pet_view(const std::filesystem::path& config, const std::vector<std::string>& material) {
  const auto loaded = account::load_saved_pet(config, material);
  // No pet that can be loaded gives the default view, not an error.
  if (!loaded) return account::PetView{};
  // A pet loaded at a position other than 0 is saved again with the first material, after which it
  // no longer needs the later one. can_seal is asked before material.front() is read.
  if (loaded->position != 0 && account::can_seal(material)) {
    const std::lock_guard hold(account::file_lock(config / account::PET_FILE));
    // Sealed again only when nobody changed it meanwhile.
    const auto again = account::load_saved_pet(config, material);
    if (again && again->position != 0) (void)account::save_saved_pet(config, material.front(), again->pet);
  }
  return account::view_of(loaded->pet);
}

platform::Result<account::PetView> save_choice_locally(const std::filesystem::path& config,
                                                       const std::vector<std::string>& material,
                                                       std::string_view species, std::string_view name) {
  using R = platform::Result<account::PetView>;
  // Asked before the choice is validated, so without usable material even a bad name gets the
  // offline message.
  if (!account::can_seal(material)) return R(std::unexpect, i18n::tr("err.savedOffline"));
  const auto choice = account::validate_pet_choice(species, name);
  if (!choice) return R(std::unexpect, choice.error());
  const std::lock_guard hold(account::file_lock(config / account::PET_FILE));
  const auto loaded = account::load_saved_pet(config, material);
  // Starting from the loaded pet keeps its other fields. If none loads, a default one is filled in
  // and saved.
  account::SavedPet pet = loaded ? loaded->pet : account::SavedPet{};
  pet.species = choice->species;
  pet.name = choice->name;
  pet.pending = true;
  // save_saved_pet returns a text on failure and nothing on success, so a filled optional is the
  // error path.
  if (auto failed = account::save_saved_pet(config, material.front(), pet)) return R(std::unexpect, std::move(*failed));
  return R(account::view_of(pet, i18n::tr("note.saved")));
}

platform::Result<nlohmann::ordered_json> put_pet(std::string_view species, std::string_view name,
                                                 const account::PetAccess& access) {
  using R = platform::Result<nlohmann::ordered_json>;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["name"] = std::string(name);
  body["species"] = std::string(species);
  const auto reply = account::pet_request("PUT", "/pet", body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), access);
  // No reply at all gives the offline message, while a reply other than 200 gives the text made
  // from its body.
  if (!reply) return R(std::unexpect, i18n::tr("err.savedOffline"));
  if (reply->status != 200) return R(std::unexpect, error_to_text(reply->body));
  return read_reply_object(reply->body);
}

}  // namespace tamboa::pet
