#pragma once
// The wardrobe and the unlocked behaviours, changed on the account and
// merged into the saved pet from its answer. Each blocks its thread for one
// account request at most.
#include "account/pet/pet_request.hpp"
#include "account/pet/pet_view.hpp"
#include "platform/result.hpp"

#include <string_view>

namespace tamboa::pet {

// The note every successful change answers with, in every language.
inline constexpr std::string_view saved_note = "Saved.";

// Empty (take the item off), or 1 to 40 of a-z, 0-9 and "-".
bool is_item_id(std::string_view id);
// "head", "face", "neck" or "back", exactly.
bool is_slot(std::string_view slot);
// 1 to 40 of a-z, 0-9 and "-".
bool is_behaviour_id(std::string_view id);

// PUT /pet/equipped with {"<slot>":"<itemId>"}; the item is checked before
// the slot ("err.notOwned", then "err.badSlot").
platform::Result<account::PetView> pet_equip_blocking(std::string_view slot, std::string_view item_id,
                                                      const account::PetAccess& access = {});

// PUT /pet/unlocks/<id> with {"enabled":<enabled>}; "err.notUnlocked" for a
// bad id.
platform::Result<account::PetView> pet_unlock_blocking(std::string_view id, bool enabled,
                                                       const account::PetAccess& access = {});

}  // namespace tamboa::pet
