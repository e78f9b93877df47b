// The wardrobe, the unlocked behaviours and the feed link against a local
// account service: the bodies the service is sent, the checks made before
// anything is sent, and the limits of the feed link's reply.
#include "account/pet/saved_pet.hpp"
#include "account/seal/seal_material.hpp"
#include "desktop/native/pet/feed_link.hpp"
#include "desktop/native/pet/pet_commands.hpp"
#include "pet_account_fixture.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

namespace tamboa::pet_test {
namespace {

// Fixture for commands that change the pet or read the feed link. The host set here is the one
// that feed links are built on, which is why expected links start with feed.example.
class PetChanges : public PetRows {
 protected:
  void SetUp() override {
    PetRows::SetUp();
    record.feed_host = "feed.example";
  }
};

TEST_F(PetChanges, EquipAndUnlockSendTheirBodiesAndAnswerSaved) {
  record.access = online(live);
  ASSERT_TRUE(call("pet_choose", {{"species", "shelly"}, {"name", "Sunny"}}).ok);
  // The log is cleared after the pet is chosen, so that the three requests counted below are only
  // those of the changes.
  fs::remove(requests_file());
  const ipc::Answer on = call("pet_equip", {{"slot", "head"}, {"itemId", "party-hat"}});
  ASSERT_TRUE(on.ok) << ipc::answer_json(on);
  // Compared as text, so the order of the answer's keys is part of what is checked.
  EXPECT_EQ(ipc::answer_json(on),
            R"({"chosen":true,"species":"shelly","name":"Sunny","pending":false,"note":"Saved.","seenAt":0,)"
            R"("account":{"pet":{"species":"shelly","name":"Sunny","chosenAt":1700000000},)"
            R"("sources":{"days":3,"foodKg":1,"answers":4},"equipped":{"head":"party-hat"}}})");
  // An empty item id is valid, unlike an empty unlock id, and goes to the service as an empty
  // string for that slot.
  const ipc::Answer off = call("pet_equip", {{"slot", "neck"}, {"itemId", ""}});
  ASSERT_TRUE(off.ok) << ipc::answer_json(off);
  const ipc::Answer unlock = call("pet_unlock", {{"id", "night-light"}, {"enabled", false}});
  ASSERT_TRUE(unlock.ok) << ipc::answer_json(unlock);
  EXPECT_EQ(nlohmann::json::parse(ipc::answer_json(unlock))["note"], "Saved.");

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["method"], "PUT");
  EXPECT_EQ(sent[0]["path"], "/" + live + "/pet/equipped");
  EXPECT_EQ(sent[0]["body"], R"({"head":"party-hat"})");
  EXPECT_EQ(sent[1]["body"], R"({"neck":""})");
  EXPECT_EQ(sent[2]["path"], "/" + live + "/pet/unlocks/night-light");
  EXPECT_EQ(sent[2]["body"], R"({"enabled":false})");
  EXPECT_EQ(sent[2]["authorization"], std::string("Bearer ") + stored_token);
  // The saved pet carries the account's wardrobe.
  const auto saved = account::load_saved_pet(config, account::seal_material(config));
  ASSERT_TRUE(saved);
  // The slots of both calls are present, so the second answer did not lose the first one's hat,
  // and the emptied slot is kept as an empty string.
  EXPECT_EQ(saved->pet.account["equipped"].dump(), R"({"head":"party-hat","neck":""})");
}

TEST_F(PetChanges, BadIdsAndSlotsAreRefusedBeforeAnythingIsSent) {
  record.access = online(live);
  // Ids may have up to 40 bytes; adding one more letter gives the 41 that must fail.
  const std::string forty(40, 'a');
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* answer;
  };
  // The second row breaks both rules and gets the item's message, so the item id is checked before
  // the slot. Capitals, blanks and underscores are refused in ids.
  const Case cases[] = {
      {"pet_equip", {{"slot", "Head"}, {"itemId", "party-hat"}}, "That item does not go in this slot."},
      {"pet_equip", {{"slot", "Head"}, {"itemId", "Party-hat"}}, "That item is not owned."},
      {"pet_equip", {{"slot", "head"}, {"itemId", "party hat"}}, "That item is not owned."},
      {"pet_equip", {{"slot", "head"}, {"itemId", forty + "a"}}, "That item is not owned."},
      {"pet_unlock", {{"id", ""}, {"enabled", true}}, "That one is not unlocked yet."},
      {"pet_unlock", {{"id", forty + "a"}, {"enabled", true}}, "That one is not unlocked yet."},
      {"pet_unlock", {{"id", "night_light"}, {"enabled", true}}, "That one is not unlocked yet."},
  };
  for (const auto& c : cases) {
    const ipc::Answer answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.args.dump();
    EXPECT_EQ(answer.value, c.answer) << c.args.dump();
  }
  // The account is reachable here, so an empty log means the checks themselves stopped the calls.
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(call("pet_equip", {{"slot", "back"}, {"itemId", forty}}).ok) << "40 bytes go";
  const ipc::Answer missing = call("pet_unlock", {{"id", "x"}});
  EXPECT_EQ(missing.value, "invalid args `enabled` for command `pet_unlock`: command pet_unlock missing required key enabled");
}

TEST_F(PetChanges, FailedChangesAnswerTheirTextAndLeaveThePetAlone) {
  struct Case {
    const char* what;
    // An empty mode stands for an account that cannot be reached.
    std::string mode;
    const char* answer;
  };
  // The three failures have different sources: a good status with a body that is not an object, an
  // error code from the service, and no connection at all.
  const Case cases[] = {
      {"an array", canned("array", http_reply(200, "[1]")), "The account sent an unexpected reply."},
      {"refused", canned("missing", http_reply(404, R"({"code":"not_found"})")), "That one is not unlocked yet."},
      {"unreachable", "", "That change could not be saved. Try again when the account can be reached."},
  };
  for (const auto& c : cases) {
    record.access = c.mode.empty() ? offline() : online(c.mode);
    const ipc::Answer answer = call("pet_equip", {{"slot", "face"}, {"itemId", "round-glasses"}});
    EXPECT_FALSE(answer.ok) << c.what;
    EXPECT_EQ(answer.value, c.answer) << c.what;
  }
  EXPECT_FALSE(fs::exists(config / "pet.bin")) << "a failed change saves nothing";
}

TEST_F(PetChanges, TheFeedLinkIsBuiltLocallyAndItsCountsCapped) {
  struct Case {
    const char* body;
    const char* answer;
  };
  // Counts are capped at 1000000, and negative, fractional or text values become 0. A salesToFree
  // of 0 or a missing one becomes 3. giftProgress follows from sales and stops at salesToFree: 5
  // sales of 3 give 3, 1 of 5 gives 1, and the 7 in a reply is ignored. The reply's own url is
  // never used, and an array gives the defaults.
  const Case cases[] = {
      {R"({"code":"  Ab-12 ","sales":5,"foodKg":2500000,"ready":2,"salesToFree":0,"url":"https://evil.example"})",
       R"({"code":"Ab-12","url":"feed.example/feed/Ab-12","sales":5,"foodKg":1000000,"ready":2,"salesToFree":3,"giftProgress":3})"},
      {R"({"sales":1,"foodKg":2.5,"salesToFree":5})",
       R"({"code":"","url":"","sales":1,"foodKg":0,"ready":0,"salesToFree":5,"giftProgress":1})"},
      {R"({"code":7,"sales":-4,"giftProgress":7,"ready":"2"})",
       R"({"code":"","url":"","sales":0,"foodKg":0,"ready":0,"salesToFree":3,"giftProgress":3})"},
      {R"({"sales":2000000})",
       R"({"code":"","url":"","sales":1000000,"foodKg":0,"ready":0,"salesToFree":3,"giftProgress":3})"},
      {"[1,2]", R"({"code":"","url":"","sales":0,"foodKg":0,"ready":0,"salesToFree":3,"giftProgress":0})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each reply its own name, feed0 to feed4, so the last request goes to
    // canned-feed4.
    record.access = online(canned("feed" + std::to_string(n++), http_reply(200, c.body)));
    const ipc::Answer answer = call("feed_link");
    ASSERT_TRUE(answer.ok) << c.body << " " << ipc::answer_json(answer);
    EXPECT_EQ(ipc::answer_json(answer), c.answer) << c.body;
  }
  EXPECT_EQ(requests().back()["method"], "GET");
  EXPECT_EQ(requests().back()["path"], "/canned-feed4/pet/feed");
}

TEST_F(PetChanges, AFeedReplyThatBreaksARuleCannotBeRead) {
  // The text around the filler takes 21 bytes, 19 before and 2 after, so 8172 filler bytes make
  // 8193, one over the 8192 that the check below relies on.
  const std::string big = R"({"code":"a","pad":")" + std::string(8193 - 21, 'x') + R"("})";
  ASSERT_EQ(big.size(), 8193u);
  // Blanks around a code are trimmed, but one inside it, an underscore or a 41st character makes
  // the whole reply unreadable instead of just leaving the code empty.
  const std::string cases[] = {
      R"({"code":")" + std::string(41, 'a') + R"("})",
      R"({"code":"a_b"})",
      R"({"code":"a b"})",
      "not json",
      big,
  };
  int n = 0;
  for (const auto& body : cases) {
    record.access = online(canned("bad" + std::to_string(n++), http_reply(200, body)));
    const ipc::Answer answer = call("feed_link");
    EXPECT_FALSE(answer.ok) << body.substr(0, 60);
    EXPECT_EQ(answer.value, "The account could not be read.") << body.substr(0, 60);
  }
  // A server error and a missing connection get the same text as a bad reply, so the caller cannot
  // tell them apart.
  record.access = online(canned("gone", http_reply(500, "{}")));
  EXPECT_EQ(call("feed_link").value, "The account could not be read.");
  record.access = offline();
  EXPECT_EQ(call("feed_link").value, "The account could not be read.");
  // The reader is called directly to show that a code of exactly 40 characters passes and that the
  // link is the given host, /feed/ and the code.
  EXPECT_EQ(pet::read_feed_reply(R"({"code":")" + std::string(40, 'a') + R"("})", "h")->url,
            "h/feed/" + std::string(40, 'a'));
}

}  // namespace
}  // namespace tamboa::pet_test
