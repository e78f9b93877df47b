// The pet against a local account service: choices made offline and sent
// later, merges that must not undo a pending choice, unusable replies,
// refusals, the bond statistics, and the page commands.
#include "account/pet/file_lock.hpp"
#include "account/pet/merge_reply.hpp"
#include "account/pet/pet_stats.hpp"
#include "account/seal/seal_material.hpp"
#include "desktop/native/pet/pet_commands.hpp"
#include "desktop/native/pet/pet_local.hpp"
#include "desktop/native/pet/pet_screen.hpp"
#include "pet_account_fixture.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/secret_store.hpp"
#include "tests/support/run_task.hpp"

#include <thread>

namespace tamboa::pet_test {
namespace {

using account::PetView;
using OJson = nlohmann::ordered_json;

// Opens the record from disk with the folder's own seal material, so a test can check what was
// really kept and not only the view a call returned. None when there is no record that opens.
std::optional<account::SavedPet> saved(const fs::path& config) {
  const auto loaded = account::load_saved_pet(config, account::seal_material(config));
  if (!loaded) return std::nullopt;
  return loaded->pet;
}

// Both the service and the user must match: changing either one finds nothing.
TEST_F(PetAccount, TheTokenComesFromTheSecretService) {
  EXPECT_EQ(account::account_token(), stored_token);
  EXPECT_EQ(platform::read_secret(account::TOKEN_SERVICE, "someone-else"), std::nullopt);
  EXPECT_EQ(platform::read_secret("another.program", account::TOKEN_USER), std::nullopt);
}

TEST_F(PetAccount, AChoiceMadeOfflineIsSentOnceWhenTheAccountCanBeReached) {
  // The offline access has no base address, so the choice is saved as pending and the call still
  // succeeds. The name is kept trimmed, and the answer carries that name.
  const auto chosen = pet::pet_choose_blocking("bit", "  Mochi ", offline());
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(account::pet_view_json(*chosen),
            R"({"chosen":true,"species":"bit","name":"Mochi","pending":true,)"
            R"("note":"Saved on this computer. It will sync when the account can be reached.","seenAt":0,"account":null})");
  EXPECT_TRUE(requests().empty());

  // A later start: nothing but the files carries over.
  const PetView view = pet::load_pet_screen(online(live));
  // One PUT and no GET: the reply to the sent choice already gives the view. The body is compared
  // as text, so the order of its keys counts too.
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "PUT");
  EXPECT_EQ(sent[0]["path"], "/" + live + "/pet");
  EXPECT_EQ(sent[0]["body"], R"({"name":"Mochi","species":"bit"})");
  EXPECT_EQ(sent[0]["authorization"], std::string("Bearer ") + stored_token);
  EXPECT_TRUE(view.chosen);
  EXPECT_FALSE(view.pending);
  EXPECT_EQ(view.species, "bit");
  EXPECT_EQ(view.name, "Mochi");
  // The view alone could be right while the file still said pending, which would send the choice
  // again at the next start.
  const auto record = saved(config);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->pending);
  EXPECT_EQ(record->account["pet"]["name"], "Mochi");

  // Not pending any more: the next screen only asks.
  (void)pet::load_pet_screen(online(live));
  ASSERT_EQ(requests().size(), 2u);
  EXPECT_EQ(requests()[1]["method"], "GET");
}

// The merge is not told of a sent choice, so it must not settle the pending one. The user's
// species and name stay, while the account's older pet goes into `account` only.
TEST_F(PetAccount, AMergeWhileAChoiceIsPendingKeepsTheChoice) {
  ASSERT_TRUE(pet::pet_choose_blocking("caw", "Pepper", offline()));
  // What a batch of pet events brings back: the account's older pet.
  const auto merged = account::merge_pet_reply(
      config, account::seal_material(config),
      OJson::parse(R"({"pet":{"species":"gus","name":"Gus"},"bond":{"points":60},"token":"secret"})"), "");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->species, "caw");
  EXPECT_EQ(merged->name, "Pepper");
  EXPECT_TRUE(merged->pending);
  // The "token" of the reply is missing here: the merge keeps the pet and the bond, and does not
  // write a secret into the record.
  EXPECT_EQ(merged->account.dump(), R"({"pet":{"species":"gus","name":"Gus"},"bond":{"points":60}})");
  const auto record = saved(config);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->species, "caw");
  EXPECT_TRUE(record->pending);

  // The pending choice goes first, and then the account has it.
  const PetView view = pet::load_pet_screen(online(live));
  // Had the screen asked with a GET first, there would be two requests and a chance for the older
  // pet to come back.
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0]["body"], R"({"name":"Pepper","species":"caw"})");
  EXPECT_EQ(view.species, "caw");
  EXPECT_FALSE(view.pending);
}

// The choice is made online so that nothing is pending and the replies may change the pet.
TEST_F(PetAccount, AMergeWithoutAPendingChoiceTakesTheReply) {
  ASSERT_TRUE(pet::pet_choose_blocking("caw", "Pepper", online(live)));
  ASSERT_FALSE(saved(config)->pending);
  struct Row {
    const char* reply;
    const char* species;
    const char* name;
  };
  // The rows build on each other, each starting from the record the last one left. "Gustav" is
  // trimmed; "dragon" is not on the list, so gus stays while the name becomes Bo; the next name
  // has 17 characters, one too many, so Bo stays while the species becomes noir; wrong types
  // change neither.
  const Row rows[] = {
      {R"({"pet":{"species":"gus","name":" Gustav "}})", "gus", "Gustav"},
      {R"({"pet":{"species":"dragon","name":"Bo"}})", "gus", "Bo"},
      {R"({"pet":{"species":"noir","name":"abcdefghijklmnopq"}})", "noir", "Bo"},
      {R"({"pet":{"species":7,"name":null}})", "noir", "Bo"},
  };
  for (const Row& row : rows) {
    const auto merged = account::merge_pet_reply(config, account::seal_material(config), OJson::parse(row.reply), "n");
    ASSERT_TRUE(merged) << row.reply;
    EXPECT_EQ(merged->species, row.species) << row.reply;
    EXPECT_EQ(merged->name, row.name) << row.reply;
    EXPECT_FALSE(merged->pending);
    EXPECT_EQ(merged->note, "n");
    // The account's part is stored as it came, even where its species or name was not taken over.
    EXPECT_EQ(saved(config)->account, OJson::parse(row.reply)) << row.reply;
  }
  // A reply that is valid JSON but not an object is refused as a whole.
  EXPECT_EQ(account::merge_pet_reply(config, account::seal_material(config), OJson::parse("[1]"), "").error(),
            "The account sent an unexpected reply.");
  EXPECT_EQ(account::merge_pet_reply(config, {""}, OJson::parse("{}"), "").error(),
            "Saved on this computer. It will sync when the account can be reached.");
}

TEST_F(PetAccount, AReplyOfMoreThan65536BytesIsUnusable) {
  ASSERT_TRUE(pet::pet_choose_blocking("pip", "Pip", online(live)));
  // The sealed bytes are compared later, so even a rewrite with the same pet in it would be likely
  // to show.
  const std::string before = testing::read_bytes(config / "pet.bin");
  const std::string head = R"({"pet":{"species":"gus","name":"Gus"},"pad":")", tail = "\"}";
  // The padding brings the body to 65,537 bytes, one over the limit. Apart from its length it is a
  // good reply that would change the pet to gus, so only the size can be the reason for refusing
  // it.
  const std::string long_body = head + std::string(65537 - head.size() - tail.size(), 'p') + tail;
  ASSERT_EQ(long_body.size(), 65537u);
  const std::string mode = canned("long", http_reply(200, long_body));
  const PetView view = pet::load_pet_screen(online(mode));
  EXPECT_EQ(view.species, "pip");
  EXPECT_EQ(testing::read_bytes(config / "pet.bin"), before) << "nothing merged";
  // The limit holds for the reply to a PUT as well, but here the caller gets the text, while the
  // screen quietly shows the saved pet.
  EXPECT_EQ(pet::put_pet("gus", "Gus", online(mode)).error(), "The account sent an unexpected reply.");

  // One byte less is a reply like any other.
  const std::string fits = head + std::string(65536 - head.size() - tail.size(), 'p') + tail;
  EXPECT_EQ(pet::load_pet_screen(online(canned("fits", http_reply(200, fits)))).species, "gus");
}

// The 429 is answered with an error code, which becomes the text in the note. The call itself
// succeeds, because the choice was saved before it was sent.
TEST_F(PetAccount, ARefusedChoiceStaysPendingWithTheReason) {
  const std::string busy = canned("busy", http_reply(429, R"({"code":"rate_limited"})"));
  const auto chosen = pet::pet_choose_blocking("hop", "Hop", online(busy));
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_TRUE(chosen->pending);
  EXPECT_EQ(chosen->note, "Too many pet updates. Try again in a moment.");
  EXPECT_TRUE(saved(config)->pending);
  // The next screen sends it again and shows the reason again.
  EXPECT_EQ(pet::load_pet_screen(online(busy)).note, "Too many pet updates. Try again in a moment.");
  // One PUT from the choice and one from the screen; after a failed sending the screen does not go
  // on to a GET.
  EXPECT_EQ(requests().size(), 2u);
}

// Species ids are case-sensitive, so "Clay" is refused although "clay" is on the list. The second
// name has 17 characters. Both are refused before anything is saved or sent, though the account
// could be reached.
TEST_F(PetAccount, AnInvalidChoiceChangesNothing) {
  for (const auto& [species, name, text] :
       {std::tuple{"Clay", "x", "That pet is not on the list."},
        std::tuple{"clay", "abcdefghijklmnopq", "The name must be 16 characters or fewer."}}) {
    EXPECT_EQ(pet::pet_choose_blocking(species, name, online(live)).error(), text);
  }
  EXPECT_FALSE(fs::exists(config / "pet.bin"));
  EXPECT_TRUE(requests().empty());
}

TEST_F(PetAccount, AFirstScreenWithoutAnAccountPetSavesNothing) {
  // The folder is made up front, so a missing pet.bin below means that nothing was saved and not
  // that there was no place for it.
  fs::create_directories(config);
  testing::write_bytes(config / "ui.json", "{}");
  const std::string fresh =
      R"({"chosen":false,"species":"clay","name":"Clay","pending":false,"note":"","seenAt":0,"account":null})";
  // The default pet is shown with "chosen" false; saving it would make it look like the user's own
  // choice.
  EXPECT_EQ(account::pet_view_json(pet::load_pet_screen(offline())), fresh);
  EXPECT_FALSE(fs::exists(config / "pet.bin"));
  // Online, the account is asked first; it has no pet yet, so nothing is
  // put over it and nothing is saved.
  EXPECT_EQ(account::pet_view_json(pet::load_pet_screen(online(live))), fresh);
  EXPECT_FALSE(fs::exists(config / "pet.bin"));
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0]["method"], "GET");
}

TEST_F(PetAccount, WithoutAStoredTokenEveryRequestTakesTheOfflineForm) {
  auto no_token = online(live);
  // The address works and only the token is missing, so the empty request list shows that nothing
  // is sent without one.
  no_token.token = [] { return std::optional<std::string>(); };
  const auto chosen = pet::pet_choose_blocking("dip", "Dip", no_token);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->pending);
  EXPECT_EQ(chosen->note, "Saved on this computer. It will sync when the account can be reached.");
  EXPECT_TRUE(requests().empty());
}

// The first look answers 0, since the pet had not been seen, and writes the present time. The
// second answers what the first wrote, so a page can tell what is new since the last look.
TEST_F(PetAccount, OpeningThePetAnswersTheSeenTimeFromBefore) {
  ASSERT_TRUE(pet::pet_choose_blocking("duo", "Duo", online(live)));
  const PetView first = pet::mark_seen(online(live));
  EXPECT_EQ(first.seen_at, 0u);
  const std::uint64_t written = saved(config)->seen_at;
  // A bound far above zero tells a real clock time from a small default or a counter.
  EXPECT_GT(written, 1700000000u);
  const PetView second = pet::mark_seen(online(live));
  EXPECT_EQ(second.seen_at, written);
}

// The rise is worked out against the cache: level 1 there and 2 in the reply give newLevel 2, and
// the cache then holds 2, so the same reply gives null.
TEST_F(PetAccount, StatsAreCachedAndARiseIsToldOnce) {
  EXPECT_EQ(pet::pet_stats_blocking(offline()), account::PetStats{});
  EXPECT_FALSE(fs::exists(config / "pet-stats.json")) << "no cache is made without a reply";

  ASSERT_TRUE(pet::pet_choose_blocking("bit", "Bit", online(live)));
  fs::create_directories(config);
  // Puts level 1 in the cache; without a cache the first reply would have nothing to rise from. An
  // empty result means that the save worked.
  ASSERT_EQ(account::save_pet_stats(config, account::PetStats{}), std::nullopt);  // level 1
  const std::string risen =
      R"({"daysTogether":3,"since":"Nov 14","foodKg":1,"requestsAnswered":4,"level":2,"levelProgress":0.12857142857142856,"daysToNext":7,"unlocked":[1,2],"newLevel":2})";
  EXPECT_EQ(account::pet_stats_view(pet::pet_stats_blocking(online(live))), risen);
  // The file holds the same text as the answer, with the rise in it.
  EXPECT_EQ(testing::read_bytes(config / "pet-stats.json"), risen);
  const std::string same =
      R"({"daysTogether":3,"since":"Nov 14","foodKg":1,"requestsAnswered":4,"level":2,"levelProgress":0.12857142857142856,"daysToNext":7,"unlocked":[1,2],"newLevel":null})";
  // This call writes the cache again with newLevel null, which is why the offline answer after it
  // does not tell of the rise a second time.
  EXPECT_EQ(account::pet_stats_view(pet::pet_stats_blocking(online(live))), same);
  // Unreachable: the cache as it was written.
  EXPECT_EQ(account::pet_stats_view(pet::pet_stats_blocking(offline())), same);
}

// Each thread reads, changes and rewrites the same file 1000 times. Without a shared lock one
// could write back what it read before the other's change, or leave a file that does not open.
TEST_F(PetAccount, ChoicesAndMergesFromTwoThreadsLeaveAFileThatOpens) {
  const auto material = account::seal_material(config);
  std::thread chooser([&] {
    // Even numbers choose gus and odd ones bit, so the last choice is bit with the name N999. All
    // are made offline, so each stays pending and no merge may replace it.
    for (int i = 0; i < 1000; ++i) (void)pet::pet_choose_blocking(i % 2 ? "bit" : "gus", "N" + std::to_string(i), offline());
  });
  std::thread merger([&] {
    for (int i = 0; i < 1000; ++i) {
      (void)account::merge_pet_reply(config, material, OJson::parse(R"({"pet":{"species":"noir","name":"Noir"}})"), "");
    }
  });
  chooser.join();
  merger.join();
  const auto record = saved(config);
  ASSERT_TRUE(record) << "pet.bin no longer opens";
  // A choice keeps the record's `account`, so the merged reply is still there whichever thread
  // finished last.
  EXPECT_EQ(record->account, OJson::parse(R"({"pet":{"species":"noir","name":"Noir"}})"));
  EXPECT_EQ(record->name, "N999") << "the last choice is still pending, so no merge undid it";
  EXPECT_TRUE(record->pending);
}

// Collects the broadcasts in place of real windows, so a test can count them and read their
// payloads.
class PetCommands : public PetRows {
 protected:
  void SetUp() override {
    PetRows::SetUp();
    // The commands run on the runtime's threads, so the list is guarded while an event is added.
    record.to_dorvel_windows = [this](std::string_view event, const std::string& payload) {
      const std::lock_guard hold(events_guard);
      events.emplace_back(event, payload);
    };
  }

  std::mutex events_guard;
  std::vector<std::pair<std::string, std::string>> events;
};

// Runs the rows as the settings page does, through the task, the save, the PUT and the merge, and
// then the broadcast.
TEST_F(PetCommands, ChooseAnswersTheViewAndTellsTheDorvelWindows) {
  record.access = online(live);
  const ipc::Answer chosen = call("pet_choose", {{"species", "shelly"}, {"name", "  Sunny  "}});
  ASSERT_TRUE(chosen.ok) << ipc::answer_json(chosen);
  EXPECT_EQ(ipc::answer_json(chosen),
            R"({"chosen":true,"species":"shelly","name":"Sunny","pending":false,"note":"Saved to your account.",)"
            R"("seenAt":0,"account":{"pet":{"species":"shelly","name":"Sunny","chosenAt":1700000000},)"
            R"("sources":{"days":3,"foodKg":1,"answers":4}}})");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "dorvel-pet");
  // The payload has the trimmed name, so the windows get the choice as it was saved and not as it
  // was typed. Nothing else of the view goes out.
  EXPECT_EQ(events[0].second, R"({"species":"shelly","name":"Sunny"})");

  const ipc::Answer screen = call("pet_screen");
  EXPECT_TRUE(screen.ok);
  EXPECT_EQ(nlohmann::json::parse(ipc::answer_json(screen))["name"], "Sunny");
  // The level is 2 but newLevel is null: this home has no cached statistics yet, and a first
  // reading is not a rise.
  const ipc::Answer stats = call("pet_stats");
  EXPECT_EQ(ipc::answer_json(stats),
            R"({"daysTogether":3,"since":"Nov 14","foodKg":1,"requestsAnswered":4,"level":2,"levelProgress":0.12857142857142856,"daysToNext":7,"unlocked":[1,2],"newLevel":null})");
  EXPECT_TRUE(call("pet_opened").ok);
}

// A refused choice and a missing argument both end before the broadcast, so the windows go on
// showing the pet they had.
TEST_F(PetCommands, RefusalsAndMissingArgumentsAnswerTextsWithoutABroadcast) {
  record.access = online(live);
  const ipc::Answer refused = call("pet_choose", {{"species", "dragon"}, {"name", "x"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(ipc::answer_json(refused), R"("That pet is not on the list.")");
  // Leaves out "name", so the call is refused while its arguments are read; the text names both
  // the argument and the command.
  const ipc::Answer missing = call("pet_choose", {{"species", "bit"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "invalid args `name` for command `pet_choose`: command pet_choose missing required key name");
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace tamboa::pet_test
