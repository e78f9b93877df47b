#pragma once
// The saved pet as the commands see it, a choice kept on this computer,
// and the sending of a choice to the account.
#include "account/pet/pet_request.hpp"
#include "account/pet/pet_view.hpp"
#include "platform/result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::pet {

// The saved record's view (chosen), else the default pet's (not chosen).
// A record that opened under a later key entry is sealed again under the
// first. Never fails.
account::PetView saved_pet_view(const std::filesystem::path& config, const std::vector<std::string>& material);

// Validates the choice and saves it as pending, keeping `account` and
// `seenAt`; the view has the note "note.saved". Fails with the refusal of
// the choice, "err.savedOffline" when nothing can be sealed, or the save's text.
platform::Result<account::PetView> save_choice_locally(const std::filesystem::path& config,
                                                       const std::vector<std::string>& material,
                                                       std::string_view species, std::string_view name);

// PUT /pet with {"name","species"}: the reply object, or the user's text
// ("err.savedOffline" when the service cannot be reached).
platform::Result<nlohmann::ordered_json> put_pet(std::string_view species, std::string_view name,
                                                 const account::PetAccess& access = {});

}  // namespace tamboa::pet
