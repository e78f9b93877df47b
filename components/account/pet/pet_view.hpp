#pragma once
// The answer of every pet command: the pet as the pages show it.
#include "account/pet/saved_pet.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace tamboa::account {

struct PetView {
  bool chosen = false;
  std::string species{default_species};
  std::string name{default_pet_name};
  bool pending = false;
  std::string note;
  std::uint64_t seen_at = 0;
  nlohmann::ordered_json account = nullptr;

  bool operator==(const PetView&) const = default;
};

// {"chosen","species","name","pending","note","seenAt","account"},
// compact, in that order.
std::string pet_view_json(const PetView& view);

// The view of a saved record (chosen), with `note`.
PetView view_of(const SavedPet& pet, std::string note = {});

}  // namespace tamboa::account
