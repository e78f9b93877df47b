/*
 * Builds the view of a saved record and writes a view as JSON, carrying the account reply through
 * unchanged.
 */
#include "account/pet/pet_view.hpp"

namespace tamboa::account {

std::string pet_view_json(const PetView& view) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["chosen"] = view.chosen;
  out["species"] = view.species;
  out["name"] = view.name;
  out["pending"] = view.pending;
  out["note"] = view.note;
  out["seenAt"] = view.seen_at;
  out["account"] = view.account;
  // Invalid UTF-8, in the name for instance, is replaced; the default handler would throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

PetView view_of(const SavedPet& pet, std::string note) {
  return PetView{true, pet.species, pet.name, pet.pending, std::move(note), pet.seen_at, pet.account};
}

}  // namespace tamboa::account
