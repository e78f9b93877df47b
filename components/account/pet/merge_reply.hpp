#pragma once
// An account reply about the pet, scrubbed and merged into pet.bin.
#include "account/pet/pet_view.hpp"
#include "account/pet/saved_pet.hpp"
#include "platform/result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::account {

// Under pet.bin's lock: loads the record (the default pet when none),
// takes the reply's catalogue species and valid name, stores the scrubbed
// reply as `account`, clears `pending` and saves under the first entry.
// While a choice made on this computer is still pending, only `account`
// changes, unless `sent` is that very choice: then the reply is its answer.
// Fails with "err.savedOffline" when nothing can be sealed, "err.accountReply"
// for a reply that is not an object, or the save's text.
platform::Result<PetView> merge_pet_reply(const std::filesystem::path& config,
                                          const std::vector<std::string>& material, nlohmann::ordered_json reply,
                                          std::string note, const std::optional<PetChoice>& sent = std::nullopt);

// The texts both the merge and the local save refuse with.
std::string saved_offline_text();
std::string account_reply_text();

// True when the list has a usable first entry.
bool can_seal(const std::vector<std::string>& material);

}  // namespace tamboa::account
