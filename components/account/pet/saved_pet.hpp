#pragma once
// The pet this computer remembers, sealed in "pet.bin": species, name,
// whether a choice still has to reach the account, when the user last
// looked, and the last (scrubbed) account reply. Also the species
// catalogue, the test of a user's choice and the scrubbing of replies.
#include "platform/result.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::account {

inline constexpr const char* PET_FILE = "pet.bin";

struct Species {
  std::string_view id;
  std::string_view display_name;  // the name of a pet the user gave none
};

// In the order every picker shows them.
inline constexpr std::array<Species, 11> pet_species{{
    {"clay", "Clay"},
    {"bit", "Bit"},
    {"noir", "Noir"},
    {"pip", "Pip"},
    {"hop", "Hop"},
    {"dip", "Dip"},
    {"spike", "Spike"},
    {"shelly", "Shelly"},
    {"caw", "Caw"},
    {"duo", "Duo"},
    {"gus", "Gus"},
}};

inline constexpr std::string_view default_species = "clay";
inline constexpr std::string_view default_pet_name = "Clay";
inline constexpr std::size_t pet_name_max = 16;

// The catalogue entry of an id (exact, case-sensitive); none for others.
const Species* find_species(std::string_view id);

struct SavedPet {
  std::string species{default_species};
  std::string name{default_pet_name};
  bool pending = false;
  std::uint64_t seen_at = 0;
  nlohmann::ordered_json account = nullptr;

  bool operator==(const SavedPet&) const = default;
};

// {"species","name","pending","seenAt","account"}, compact, in that order.
std::string saved_pet_json(const SavedPet& pet);

// The record from its text: the object, or the array of the five values in
// the same order. None for a repeated key, a missing or mistyped member, or
// anything but white space after the value.
std::optional<SavedPet> parse_saved_pet(std::string_view text);

struct LoadedPet {
  SavedPet pet;
  std::size_t position = 0;  // the key material entry that opened it
};

// None for a file that is missing, unreadable, does not open under any
// entry, or does not hold a record: all the same as no pet.
std::optional<LoadedPet> load_saved_pet(const std::filesystem::path& config,
                                        const std::vector<std::string>& material);

// Seals the record under `material` and replaces pet.bin whole (0600, one
// rename). The failure text when the folder, the seal or the write fails.
platform::Failure save_saved_pet(const std::filesystem::path& config, std::string_view material,
                                 const SavedPet& pet);

struct PetChoice {
  std::string species;
  std::string name;
};

// A catalogue species and a trimmed name of at most 16 characters (an
// empty one becomes the species' display name); else the user's text
// ("err.petList" before "err.petName").
platform::Result<PetChoice> validate_pet_choice(std::string_view species, std::string_view name);

// Removes every member named "key", "lic", "token", "password" or
// "authorization" (exactly), at any depth.
void scrub_secret_keys(nlohmann::ordered_json& value);

// JSON for the records and replies of the pet: one value, white space
// after it only, nested at most json_text::max_depth deep, and (for our
// own records) no key twice in any object. None otherwise.
std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text, bool refuse_repeated_keys = true);

}  // namespace tamboa::account
