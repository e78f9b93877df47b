// The saved pet record: its text, the choice test, the scrubbing of
// replies, and pet.bin under the key material entries.
#include "account/pet/pet_view.hpp"
#include "account/pet/saved_pet.hpp"
#include "account/seal/sealed_file.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace tamboa::account {
namespace {

namespace fs = std::filesystem;
using OJson = nlohmann::ordered_json;

// Pins the order of the checks. The species is looked at first, so "Clay" with a name that is too
// long still gets the species refusal. The name is then trimmed, replaced by the default if
// nothing is left, and counted in scalar values, not bytes.
TEST(PetChoice, ValidationTable) {
  const std::string sixteen = "ÄÖÜäöüßéèêàçñøåæ";   // 16 scalar values, 32 bytes
  // One scalar value over the limit: 17 of them in 34 bytes.
  const std::string seventeen = sixteen + "ł";
  struct Row {
    const char* species;
    std::string name;
    std::optional<std::pair<std::string, std::string>> accepted;
    // Left out by the accepted rows, which is why it has a default.
    const char* refusal = "";
  };
  // The row ending in U+3000 has 18 scalar values but is accepted, because the blank on each side
  // goes before the count. That also shows trimming is not limited to ASCII blanks. Species ids
  // are matched by exact case.
  const Row rows[] = {
      {"clay", "Mochi", std::pair{"clay", "Mochi"}},
      {"gus", "  Mochi \t", std::pair{"gus", "Mochi"}},
      {"shelly", "   ", std::pair{"shelly", "Shelly"}},
      {"duo", "", std::pair{"duo", "Duo"}},
      {"noir", sixteen, std::pair{"noir", sixteen}},
      {"noir", " " + sixteen + "\u3000", std::pair{"noir", sixteen}},
      {"noir", seventeen, std::nullopt, "The name must be 16 characters or fewer."},
      {"noir", "abcdefghijklmnopq", std::nullopt, "The name must be 16 characters or fewer."},
      {"Clay", "Mochi", std::nullopt, "That pet is not on the list."},
      {"Clay", seventeen, std::nullopt, "That pet is not on the list."},
      {"", "Mochi", std::nullopt, "That pet is not on the list."},
      {"dragon", "Mochi", std::nullopt, "That pet is not on the list."},
  };
  for (const Row& row : rows) {
    const auto got = validate_pet_choice(row.species, row.name);
    if (row.accepted) {
      ASSERT_TRUE(got) << row.species << " " << row.name << ": " << got.error();
      EXPECT_EQ(got->species, row.accepted->first);
      EXPECT_EQ(got->name, row.accepted->second);
    } else {
      ASSERT_FALSE(got) << row.species << " " << row.name;
      EXPECT_EQ(got.error(), row.refusal) << row.species << " " << row.name;
    }
  }
  // Walks the catalogue itself, so a species added later is checked for its default name without a
  // new row.
  for (const Species& s : pet_species) {
    EXPECT_EQ(validate_pet_choice(s.id, "")->name, s.display_name);
  }
}

// The pages' catalogue and this one list the same species in the same
// order, with the same default names.
TEST(PetChoice, CatalogueAgreesWithThePages) {
  // Climbs four folders from the test data path to the root that holds apps/. If either place
  // moves, the check below fails and prints the path that was tried.
  const fs::path web = fs::path(TAMBOA_TEST_DATA).parent_path().parent_path().parent_path().parent_path() / "apps/desktop/web/src/lib/catalog/pet-kinds.ts";
  const std::string ts = testing::read_bytes(web);
  ASSERT_FALSE(ts.empty()) << web;
  std::smatch list;
  // Takes the text between the brackets of the SPECIES list. The class [^\]] also matches line
  // breaks, so the list may span several lines.
  ASSERT_TRUE(std::regex_search(ts, list, std::regex(R"(SPECIES = \[([^\]]*)\])")));
  std::vector<std::string> ids;
  // A named copy, and a named regex below it, because the iterator refers to both while the loop
  // runs; temporaries would be gone by then.
  const std::string inner = list[1];
  const std::regex quoted("'([a-z]+)'");
  for (auto it = std::sregex_iterator(inner.begin(), inner.end(), quoted); it != std::sregex_iterator(); ++it) {
    ids.push_back((*it)[1]);
  }
  // Must stop the test on a mismatch, since the loop below indexes pet_species by the position in
  // ids.
  ASSERT_EQ(ids.size(), pet_species.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i], pet_species[i].id);
    // Looks for the literal entry, for duo the text "  duo: 'Duo'" with two blanks in front.
    // Reformatting the pages' file can therefore fail this test with the names unchanged.
    EXPECT_NE(ts.find("  " + ids[i] + ": '" + std::string(pet_species[i].display_name) + "'"), std::string::npos)
        << ids[i];
  }
}

// Keys are matched whole and by exact case: "Token" and "keys" stay, "token" and "key" go. A
// removed key takes its whole value along, and arrays inside arrays are searched too. The ordered
// JSON type keeps the remaining keys in place, so the dump can be compared as text.
TEST(Scrub, SecretKeysGoAtAnyDepth) {
  OJson reply = OJson::parse(R"({
    "token": "t", "pet": {"species": "bit", "key": "k", "Token": "stays"},
    "list": [{"password": "p", "keep": 1}, [{"authorization": "a", "lic": "l", "keys": 2}]],
    "deep": {"a": {"b": {"c": {"lic": "x", "d": "e"}}}},
    "authorization": {"nested": "gone with its parent"}
  })");
  scrub_secret_keys(reply);
  EXPECT_EQ(reply.dump(),
            R"({"pet":{"species":"bit","Token":"stays"},"list":[{"keep":1},[{"keys":2}]],"deep":{"a":{"b":{"c":{"d":"e"}}}}})");
}

// The account keeps its own key order, z before a, which a sorting JSON type would turn round.
// Reading the text back must give an equal record, the escaped quotes in the name included.
TEST(SavedPetText, CompactInItsOrderAndReadBack) {
  SavedPet pet{"pip", "Pip \"2\"", true, 1700000000, OJson::parse(R"({"z":1,"a":[true]})")};
  const std::string text = saved_pet_json(pet);
  EXPECT_EQ(text, R"({"species":"pip","name":"Pip \"2\"","pending":true,"seenAt":1700000000,"account":{"z":1,"a":[true]}})");
  EXPECT_EQ(parse_saved_pet(text), pet);
}

// The five fields may come as an object or as an array in field order. Only account may be
// missing, and it then reads as null. Unknown keys are skipped, but a repeated key refuses the
// whole text, even inside account. seenAt is an unsigned 64-bit integer, so 2^64-1 is read while
// 2^64, -1 and 1.5 are refused.
TEST(SavedPetText, ReadingTable) {
  struct Row {
    const char* what;
    const char* text;
    std::optional<SavedPet> pet;
  };
  const Row rows[] = {
      {"the array form", R"(["bit","Bit",false,5,{"x":1}])", SavedPet{"bit", "Bit", false, 5, OJson::parse(R"({"x":1})")}},
      {"no account", R"({"species":"bit","name":"B","pending":false,"seenAt":0})", SavedPet{"bit", "B", false, 0, nullptr}},
      {"other keys skipped", R"({"species":"bit","name":"B","pending":true,"seenAt":1,"more":2} )",
       SavedPet{"bit", "B", true, 1, nullptr}},
      {"seenAt at 2^64-1", R"({"species":"a","name":"","pending":false,"seenAt":18446744073709551615})",
       SavedPet{"a", "", false, 18446744073709551615u, nullptr}},
      {"no seenAt", R"({"species":"bit","name":"B","pending":false})", std::nullopt},
      {"a key twice", R"({"species":"bit","species":"gus","name":"B","pending":false,"seenAt":0})", std::nullopt},
      {"a key twice deeper down", R"({"species":"bit","name":"B","pending":false,"seenAt":0,"account":{"a":1,"a":2}})",
       std::nullopt},
      {"seenAt negative", R"({"species":"bit","name":"B","pending":false,"seenAt":-1})", std::nullopt},
      {"seenAt a fraction", R"({"species":"bit","name":"B","pending":false,"seenAt":1.5})", std::nullopt},
      {"seenAt 2^64", R"({"species":"bit","name":"B","pending":false,"seenAt":18446744073709551616})", std::nullopt},
      {"pending as text", R"({"species":"bit","name":"B","pending":"no","seenAt":0})", std::nullopt},
      {"text after the object", R"({"species":"bit","name":"B","pending":false,"seenAt":0} x)", std::nullopt},
      {"an array of four", R"(["bit","Bit",false,5])", std::nullopt},
      {"not JSON", "pet", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(parse_saved_pet(row.text), row.pet) << row.what;
  }
}

TEST(PetViewText, KeyOrderByteForByte) {
  // A default view already names a pet, clay, so chosen is the field that tells a real choice from
  // this placeholder.
  const PetView fresh;
  EXPECT_EQ(pet_view_json(fresh),
            R"({"chosen":false,"species":"clay","name":"Clay","pending":false,"note":"","seenAt":0,"account":null})");
  const PetView chosen{true, "caw", "Caw", true, "Saved on this computer.", 42, OJson::parse(R"({"pet":{"name":"Caw"}})")};
  EXPECT_EQ(pet_view_json(chosen),
            R"({"chosen":true,"species":"caw","name":"Caw","pending":true,"note":"Saved on this computer.","seenAt":42,"account":{"pet":{"name":"Caw"}}})");
}

class PetFile : public testing::TempHome {};

TEST_F(PetFile, SavedSealedAndLoadedUnderTheEntryThatOpensIt) {
  const SavedPet pet{"hop", "Hop", false, 9, nullptr};
  // The result carries an error, so nullopt is success.
  ASSERT_EQ(save_saved_pet(config, "second", pet), std::nullopt);
  EXPECT_EQ(testing::mode_of(config / "pet.bin"), 0600u);
  const std::string bytes = testing::read_bytes(config / "pet.bin");
  // Only the magic is readable; the species must not be found anywhere in the file.
  EXPECT_TRUE(bytes.starts_with("TB01"));
  EXPECT_EQ(bytes.find("hop"), std::string::npos) << "never in the clear";

  // The entries are tried in turn and the index of the one that opened the file is returned:
  // sealed under "second", it reports position 1.
  const auto loaded = load_saved_pet(config, {"first", "second"});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pet, pet);
  EXPECT_EQ(loaded->position, 1u);
  EXPECT_FALSE(load_saved_pet(config, {"first"})) << "a wrong key";
  // Flips the top bit of every seventh byte, each time from the undamaged copy, so the damage does
  // not add up. Both entries are offered, so a failure is due to the byte and not to a missing
  // key.
  for (std::size_t i = 0; i < bytes.size(); i += 7) {
    std::string flipped = bytes;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x80);
    testing::write_bytes(config / "pet.bin", flipped);
    EXPECT_FALSE(load_saved_pet(config, {"first", "second"})) << "byte " << i;
  }
  // An envelope is at least 32 bytes, so 31 is one too few; the other row has the full length but
  // a different magic.
  for (const std::string& damaged : {bytes.substr(0, 31), "TB02" + bytes.substr(4)}) {
    testing::write_bytes(config / "pet.bin", damaged);
    EXPECT_FALSE(load_saved_pet(config, {"first", "second"})) << damaged.size();
  }
}

// Each row stops at a later stage: the envelope does not open, it opens to JSON of the wrong
// shape, and it opens to an object that lacks a required field. The caller sees the same empty
// result for each.
TEST_F(PetFile, WhatDoesNotHoldARecordIsNoPet) {
  EXPECT_FALSE(load_saved_pet(config, {"m"})) << "no file";
  // No save has run in this test, so the folder has to be made before files are written into it by
  // hand.
  fs::create_directories(config);
  const std::pair<const char*, std::string> rows[] = {
      {"not sealed", "plain text"},
      {"sealed but not a record", *seal::seal("[1,2]", "m")},
      {"sealed record without seenAt", *seal::seal(R"({"species":"bit","name":"B","pending":false})", "m")},
  };
  for (const auto& [what, bytes] : rows) {
    testing::write_bytes(config / "pet.bin", bytes);
    EXPECT_FALSE(load_saved_pet(config, {"m"})) << what;
  }
}

}  // namespace
}  // namespace tamboa::account
