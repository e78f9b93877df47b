/*
 * Converts the pet record to JSON and back and keeps it sealed on disk. Loading reads a bounded
 * file, tries the key material entries in turn and parses what opens; saving makes the folder,
 * then serializes, seals and writes. Validating a choice and scrubbing a reply are separate steps
 * that neither loading nor saving performs, so callers run them before they store anything. No
 * lock is taken in this code.
 */
#include "account/pet/saved_pet.hpp"

#include "account/native_text.hpp"
#include "account/seal/sealed_file.hpp"
#include "platform/files.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace tamboa::account {
namespace {

using OJson = nlohmann::ordered_json;

// 1 MiB, checked while reading, so an oversized file is given up before it is all in memory.
constexpr std::size_t pet_file_limit = 1u << 20;

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buf[8192];
  // The last, short read sets the fail state although bytes arrived, so gcount decides: 10,000
  // bytes come as 8192, then 1808 with a failed read, then 0.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > pet_file_limit) return std::nullopt;
  }
  // A read error partway must not pass for a shorter file.
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> seen_at_of(const OJson& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// Only `account` may be missing, and it then becomes null. The species is not looked up in the
// catalogue here, so a record may hold an id that find_species does not know.
std::optional<SavedPet> from_parts(const OJson* species, const OJson* name, const OJson* pending,
                                   const OJson* seen_at, const OJson* account) {
  if (species == nullptr || name == nullptr || pending == nullptr || seen_at == nullptr) return std::nullopt;
  if (!species->is_string() || !name->is_string() || !pending->is_boolean()) return std::nullopt;
  const auto seen = seen_at_of(*seen_at);
  if (!seen) return std::nullopt;
  SavedPet pet;
  pet.species = species->get<std::string>();
  pet.name = name->get<std::string>();
  pet.pending = pending->get<bool>();
  pet.seen_at = *seen;
  pet.account = account != nullptr ? *account : OJson(nullptr);
  return pet;
}

bool is_scrubbed_key(std::string_view key) {
  return key == "key" || key == "lic" || key == "token" || key == "password" || key == "authorization";
}

}  // namespace

const Species* find_species(std::string_view id) {
  for (const Species& s : pet_species) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// Keeps one set of keys for each object still open, so a key counts as repeated only within its
// own object: {"a":{"b":1},"b":2} passes, {"a":1,"a":2} does not.
std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text, bool refuse_repeated_keys) {
  std::vector<std::set<std::string>> keys;
  bool repeated = false;
  bool too_deep = false;
  auto watch = [&](int depth, OJson::parse_event_t event, OJson& parsed) {
    switch (event) {
      case OJson::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case OJson::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case OJson::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) repeated = true;
        break;
      default:
        break;
    }
    if (depth > json_text::max_depth) too_deep = true;
    // Returning false would only drop the element and let the parse go on, so problems are flagged
    // and judged after it.
    return true;
  };
  // The last argument turns exceptions off; bad syntax then gives a discarded value, tested next.
  OJson value = OJson::parse(text.begin(), text.end(), watch, false);
  if (value.is_discarded() || (repeated && refuse_repeated_keys) || too_deep) return std::nullopt;
  return value;
}

std::string saved_pet_json(const SavedPet& pet) {
  OJson out = OJson::object();
  out["species"] = pet.species;
  out["name"] = pet.name;
  out["pending"] = pet.pending;
  out["seenAt"] = pet.seen_at;
  out["account"] = pet.account;
  return out.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

std::optional<SavedPet> parse_saved_pet(std::string_view text) {
  const auto value = parse_strict_json(text);
  if (!value) return std::nullopt;
  if (value->is_array()) {
    // The array form cannot leave the account out: four values are refused, while an object
    // without "account" is accepted.
    if (value->size() != 5) return std::nullopt;
    const auto& a = *value;
    return from_parts(&a[0], &a[1], &a[2], &a[3], &a[4]);
  }
  if (!value->is_object()) return std::nullopt;
  auto member = [&](const char* key) -> const OJson* {
    const auto it = value->find(key);
    return it == value->end() ? nullptr : &*it;
  };
  return from_parts(member("species"), member("name"), member("pending"), member("seenAt"), member("account"));
}

std::optional<LoadedPet> load_saved_pet(const std::filesystem::path& config,
                                        const std::vector<std::string>& material) {
  // Joined to an empty folder, the file name would be looked up in the working directory.
  if (config.empty()) return std::nullopt;
  const auto bytes = read_small_file(config / PET_FILE);
  if (!bytes) return std::nullopt;
  for (std::size_t i = 0; i < material.size(); ++i) {
    // Empty entries are skipped but still counted, so `position` indexes the caller's list: when
    // the second of {"", "ab"} opens the file, it is 1.
    if (material[i].empty()) continue;
    const auto opened = seal::open(*bytes, material[i]);
    if (!opened) continue;
    // Content that opens but holds no record does not end the search; the next entry is tried.
    if (auto pet = parse_saved_pet(*opened)) return LoadedPet{std::move(*pet), i};
  }
  return std::nullopt;
}

// pet.bin is touched only in the last step, so a failure in the folder or the seal leaves the old
// record in place. Callers rule out empty material first: it is not tested here, and
// load_saved_pet skips empty entries.
platform::Failure save_saved_pet(const std::filesystem::path& config, std::string_view material,
                                 const SavedPet& pet) {
  if (config.empty()) return std::string("there is no configuration folder");
  if (const auto ec = platform::create_private_dirs(config.string())) return ec.message();
  const auto sealed = seal::seal(saved_pet_json(pet), material);
  if (!sealed) return sealed.error();
  if (const auto ec = platform::write_private_file((config / PET_FILE).string(), *sealed)) {
    return ec.message();
  }
  return std::nullopt;
}

platform::Result<PetChoice> validate_pet_choice(std::string_view species, std::string_view name) {
  using R = platform::Result<PetChoice>;
  const Species* found = find_species(species);
  if (found == nullptr) return R(std::unexpect, native_text("err.petList", "That pet is not on the list."));
  const std::string_view trimmed = text::trim(name);
  // The limit counts the trimmed name, so 16 letters with spaces around them pass.
  if (text::char_count(trimmed) > pet_name_max) {
    return R(std::unexpect, native_text("err.petName", "The name must be 16 characters or fewer."));
  }
  return R({std::string(found->id), std::string(trimmed.empty() ? found->display_name : trimmed)});
}

// Clears an object's own members first, then descends into those that remain:
// {"token":1,"a":[{"key":2,"b":3}]} becomes {"a":[{"b":3}]}. The recursion goes as deep as the
// value nests.
void scrub_secret_keys(nlohmann::ordered_json& value) {
  if (value.is_array()) {
    for (auto& element : value) scrub_secret_keys(element);
    return;
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end();) {
    if (is_scrubbed_key(it.key())) {
      // Erasing moves the later members down and invalidates iterators, so the loop goes on from
      // the returned one and asks for end() anew each round.
      it = value.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& member : value) scrub_secret_keys(member);
}

}  // namespace tamboa::account
