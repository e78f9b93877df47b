#pragma once
// The bodies of the pet commands: the pet as the pages show it, a new
// choice, a look at the pet, its bond statistics, and the broadcast of a
// choice to the Dorvel windows. Each blocks its thread for at most the
// account requests it makes.
#include "account/pet/pet_request.hpp"
#include "account/pet/pet_stats.hpp"
#include "account/pet/pet_view.hpp"
#include "platform/result.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tamboa::pet {

// The saved pet after a pending choice was sent or the account was asked
// (merged when it names a pet). Nothing is saved without an account reply:
// the default pet is never made a choice. Never fails.
account::PetView load_pet_screen(const account::PetAccess& access = {});

// A pending choice goes to the account before any other request may
// merge a reply over it: the view after its reply, or none when there was
// nothing pending; `failure` is the text when it did not go through.
std::optional<account::PetView> send_pending_choice(const account::PetAccess& access, std::string* failure = nullptr);

// Saves the choice as pending, then sends it.
platform::Result<account::PetView> pet_choose_blocking(std::string_view species, std::string_view name,
                                                       const account::PetAccess& access = {});

// The pet screen, answered with the `seenAt` from before; the record's
// `seenAt` becomes now.
account::PetView mark_seen(const account::PetAccess& access = {});

// The bond statistics after asking the account, else the cache, else the
// default record. Never fails.
account::PetStats pet_stats_blocking(const account::PetAccess& access = {});

// "dorvel-pet" with {"species","name"} to the Dorvel windows; nothing for
// an empty species.
void broadcast_pet(const std::function<void(std::string_view event, const std::string& payload)>& to_dorvel_windows,
                   std::string_view species, std::string_view name);

}  // namespace tamboa::pet
