// The pet events queue: the three kinds and their ids, the local date, the
// caps, the lenient reading of the file, and the sender against a local
// account service: batches, failures kept for later, and a held reply that
// never holds up a recorder.
#include "account/pet/pet_stats.hpp"
#include "desktop/native/pet/pet_commands.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/pet/pet_events_store.hpp"
#include "pet_account_fixture.hpp"
#include "tests/support/eventually.hpp"

#include <stdlib.h>
#include <time.h>

#include <fstream>

namespace tamboa::pet_test {
namespace {

using OJson = nlohmann::ordered_json;

// Fixture for the queue alone, with no account service. Tests look at the result in two ways:
// file() gives the raw bytes, so key order and spacing count, and store() gives the queue as the
// loader reads it back.
class PetEvents : public testing::TempHome {
 protected:
  // The local date is pinned so that the date in ids and entries, such as day-2026-03-07, does not
  // depend on the clock.
  void SetUp() override {
    TempHome::SetUp();
    ::setenv("TAM_BOA_LOCAL_DATE", "2026-03-07", 1);
  }
  // The environment belongs to the whole process, so a date left set here would carry over into
  // later tests.
  void TearDown() override {
    ::unsetenv("TAM_BOA_LOCAL_DATE");
    TempHome::TearDown();
  }
  std::string file() const { return testing::read_bytes(config / "pet-events.json"); }
  pet_events::PetEventsStore store() const { return pet_events::load_store(config); }
};

// The whole file is compared as text. Keys inside an event stand in alphabetical order, each id is
// built from its kind plus the quest, day or request, and opening the day also sets lastDay.
TEST_F(PetEvents, EachKindIsWrittenWithItsIdAndKeysInOrder) {
  pet_events::record(config, "connect-second");
  pet_events::record_day_open(config);
  // The time passed in lands only in appearedAt. It lies in 2023, yet localDate is still the
  // pinned 2026 date, so the two are independent.
  pet_events::queue_answered(config, "req_1", 1700000000, pet_events::Surface::desk);
  pet_events::queue_answered(config, "req_2", 1700000005, pet_events::Surface::dorvel);
  EXPECT_EQ(file(),
            R"({"events":[)"
            R"({"id":"quest-connect-second","localDate":"2026-03-07","progress":1,"questId":"connect-second","type":"quest"},)"
            R"({"id":"day-2026-03-07","localDate":"2026-03-07","type":"day_open"},)"
            R"({"appearedAt":1700000000,"id":"answered-req_1","localDate":"2026-03-07","requestId":"req_1","surface":"desk","type":"answered"},)"
            R"({"appearedAt":1700000005,"id":"answered-req_2","localDate":"2026-03-07","requestId":"req_2","surface":"dorvel","type":"answered"})"
            R"(],"lastDay":"2026-03-07","sent":[]})");
}

TEST_F(PetEvents, RefusedAndRepeatedEventsQueueNothing) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing and get the
    // config folder as their argument.
    void (*act)(const fs::path&);
  };
  const Case cases[] = {
      {"the refused quest answer-10", [](const fs::path& c) { pet_events::record(c, "answer-10"); }},
      {"an answer without an id", [](const fs::path& c) { pet_events::queue_answered(c, "", 17, pet_events::Surface::dorvel); }},
      {"an answer without a time", [](const fs::path& c) { pet_events::queue_answered(c, "req_0", 0, pet_events::Surface::dorvel); }},
  };
  for (const auto& c : cases) {
    c.act(config);
    // A refused event must not even create the file. The cases share one home folder, so a file
    // written by one case would also fail those after it.
    EXPECT_FALSE(fs::exists(config / "pet-events.json")) << c.what;
  }
  // Each event is recorded twice and must stay single, since its id is already in the queue.
  pet_events::record(config, "see-pet");
  pet_events::record(config, "see-pet");
  pet_events::record_day_open(config);
  pet_events::record_day_open(config);
  const auto s = store();
  // This must stop the test on a mismatch, because the lines below index both entries.
  ASSERT_EQ(s.events.size(), 2u) << file();
  EXPECT_EQ(s.events[0]["id"], "quest-see-pet");
  EXPECT_EQ(s.events[1]["id"], "day-2026-03-07");
}

TEST_F(PetEvents, TheVariableDateIsTakenOnlyInItsExactForm) {
  // Blanks around the value are trimmed, then only the shape of four, two and two digits with
  // dashes is checked. That is why 30 February passes while a one-digit month does not.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {" 2026-02-30 ", "2026-02-30"},  // no check of the values
      {"2026-03-07", "2026-03-07"},
      {"2026-3-07", std::nullopt},
      {"2026-03-7", std::nullopt},
      {"2026/03/07", std::nullopt},
      {"2026-03-07x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(pet_events::fixed_local_date(value), expected) << value;
  ::setenv("TAM_BOA_LOCAL_DATE", "2026-3-7", 1);
  // A malformed variable is ignored rather than reported, and the date comes from the system clock
  // instead.
  EXPECT_EQ(pet_events::local_date(), pet_events::local_date_at(::time(nullptr)));
}

TEST_F(PetEvents, TheDayTurnsAtLocalMidnight) {
  const char* before = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer that getenv returned. Afterwards
  // the pointer is only compared with null.
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  // 14:59:59 UTC is 23:59:59 nine hours east.
  EXPECT_EQ(pet_events::local_date_at(1772895599), "2026-03-07");
  // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC. One second later it is
  // 15:00:00 UTC, which is 00:00:00 on the 8th there.
  EXPECT_EQ(pet_events::local_date_at(1772895600), "2026-03-08");
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // The same instant under UTC is still 15:00 on the 7th, so the date follows the zone and not
  // just the timestamp.
  EXPECT_EQ(pet_events::local_date_at(1772895600), "2026-03-07");
  // An unset TZ and an empty one mean different things, so the variable is removed if it was not
  // there before. The tzset call afterwards makes the C library take up the restored zone.
  if (before != nullptr) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(PetEvents, ADayOpensOnceAndNotAgainWhenItsEventWasSent) {
  pet_events::record_day_open(config);
  ::setenv("TAM_BOA_LOCAL_DATE", "2026-03-08", 1);
  // The pinned date is now one day past lastDay, so a second event joins the first and lastDay
  // moves on.
  pet_events::record_day_open(config);
  auto s = store();
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[1]["id"], "day-2026-03-08");
  EXPECT_EQ(s.last_day, "2026-03-08");

  // The next day's event was taken already, though lastDay was lost.
  testing::write_bytes(config / "pet-events.json", R"({"events":[],"lastDay":"2026-03-01","sent":["day-2026-03-09"]})");
  ::setenv("TAM_BOA_LOCAL_DATE", "2026-03-09", 1);
  // lastDay differs from today, so it cannot stop this event. The id in the sent list does, and
  // the file keeps its exact bytes, with lastDay still at the old day.
  pet_events::record_day_open(config);
  EXPECT_EQ(file(), R"({"events":[],"lastDay":"2026-03-01","sent":["day-2026-03-09"]})");
}

TEST_F(PetEvents, TheQueueAndTheSentListKeepTheirNewest200) {
  // The loop includes 200, so it records 201 quests, q0 to q200, one more than the queue holds.
  for (int i = 0; i <= 200; ++i) pet_events::record(config, "q" + std::to_string(i));
  auto s = store();
  ASSERT_EQ(s.events.size(), 200u);
  EXPECT_EQ(s.events.front()["id"], "quest-q1") << "the 201st event pushes out the oldest";
  EXPECT_EQ(s.events.back()["id"], "quest-q200");

  pet_events::PetEventsStore sent;
  // This part works on a store in memory. Ids id-0 to id-200 are 201 entries, so id-0 drops out,
  // and marking id-200 again must not add a copy: that would push out id-1 as well.
  for (int i = 0; i <= 200; ++i) pet_events::mark_sent(sent, "id-" + std::to_string(i));
  pet_events::mark_sent(sent, "id-200");
  ASSERT_EQ(sent.sent.size(), 200u);
  EXPECT_EQ(sent.sent.front(), "id-1");
  EXPECT_EQ(sent.sent.back(), "id-200");
  // A quest whose id is still among the sent ones is not queued again.
  pet_events::queue_event(sent, OJson::parse(R"({"id":"id-5","type":"quest"})"));
  EXPECT_TRUE(sent.events.empty());
}

TEST_F(PetEvents, AFileOfOtherFormsIsReadLenientlyAndABrokenOneMovedAside) {
  // Nothing has been recorded yet in this test, so the folder is made before the file is written
  // by hand.
  fs::create_directories(config);
  testing::write_bytes(config / "pet-events.json",
                       R"({"events":[7,{"b":1,"a":2},{"id":"quest-x"}],"lastDay":5,"sent":["quest-y",3]})");
  // Recording forces a read and a rewrite. Events of unknown form survive with their own key
  // order, b before a, while a lastDay that is not text becomes empty and a sent entry that is not
  // text is dropped.
  pet_events::record(config, "z");
  EXPECT_EQ(file(),
            R"({"events":[7,{"b":1,"a":2},{"id":"quest-x"},)"
            R"({"id":"quest-z","localDate":"2026-03-07","progress":1,"questId":"z","type":"quest"}],)"
            R"("lastDay":"","sent":["quest-y"]})");

  testing::write_bytes(config / "pet-events.json", "{\"events\":[");
  pet_events::record(config, "z");
  EXPECT_EQ(testing::read_bytes(config / "pet-events.json.bad"), "{\"events\":[");
  // A single event shows that the queue started afresh after the unreadable file was put aside
  // with its bytes intact.
  EXPECT_EQ(store().events.size(), 1u);
  // The replacement file must be readable and writable by its owner only.
  EXPECT_EQ(testing::mode_of(config / "pet-events.json"), 0600u);
}

// Against the account service.
class PetEventsSender : public PetAccount {
 protected:
  void SetUp() override {
    PetAccount::SetUp();
    ::setenv("TAM_BOA_LOCAL_DATE", "2026-03-07", 1);
  }
  void TearDown() override {
    ::unsetenv("TAM_BOA_LOCAL_DATE");
    PetAccount::TearDown();
  }
  void queue_quests(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      // Two-digit padding gives names such as q00 and q94, which the batch tests expect. The
      // buffer holds any int: at most 13 bytes with the closing zero.
      std::snprintf(name, sizeof name, "q%02d", i);
      pet_events::record(config, name);
    }
  }
  // The events of each POST /pet/events the server saw, as their ids.
  static std::vector<std::vector<std::string>> batches() {
    // One inner list per POST, in the order of the request log, so both the number of batches and
    // their content can be checked.
    std::vector<std::vector<std::string>> out;
    for (const auto& r : requests()) {
      if (r["method"] != "POST") continue;
      std::vector<std::string> ids;
      const auto body = nlohmann::json::parse(r["body"].get<std::string>());
      for (const auto& e : body["events"]) {
        // An event without an id is shown as its JSON text, so the number 7 appears as "7" instead
        // of making the helper throw.
        ids.push_back(e.is_object() && e.contains("id") ? e["id"].get<std::string>() : e.dump());
      }
      out.push_back(std::move(ids));
    }
    return out;
  }
  pet_events::PetEventsStore store() const { return pet_events::load_store(config); }
};

TEST_F(PetEventsSender, NinetyFiveEventsGoAsBatchesOf40And40And15) {
  queue_quests(95);
  pet_events::send_pending(config, online(live));
  const auto sent = batches();
  // 95 events at 40 per request give 40, 40 and 15. The second batch therefore starts at q40 and
  // the last ends at q94.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].size(), 40u);
  EXPECT_EQ(sent[1].size(), 40u);
  EXPECT_EQ(sent[2].size(), 15u);
  EXPECT_EQ(sent[0].front(), "quest-q00");
  EXPECT_EQ(sent[1].front(), "quest-q40");
  EXPECT_EQ(sent[2].back(), "quest-q94");
  EXPECT_EQ(requests()[0]["path"], "/" + live + "/pet/events");
  EXPECT_EQ(requests()[0]["authorization"], std::string("Bearer ") + stored_token);
  // Both sides are parsed, so only the content of the event counts here, not its key order.
  EXPECT_EQ(nlohmann::json::parse(requests()[0]["body"].get<std::string>())["events"][0],
            nlohmann::json::parse(R"({"id":"quest-q00","localDate":"2026-03-07","progress":1,"questId":"q00","type":"quest"})"));
  const auto s = store();
  EXPECT_TRUE(s.events.empty());
  // 95 is below the cap of 200, so no sent id has been dropped and the first is still q00.
  ASSERT_EQ(s.sent.size(), 95u);
  EXPECT_EQ(s.sent.front(), "quest-q00");
  // The account's answer reached the bond statistics.
  const auto stats = account::load_pet_stats(config);
  ASSERT_TRUE(stats);

  // Accepted quests are not queued again.
  pet_events::record(config, "q03");
  EXPECT_TRUE(store().events.empty());
}

TEST_F(PetEventsSender, ABatchAnswered500StaysAndIsSentOnceOnTheNextRun) {
  queue_quests(3);
  pet_events::send_pending(config, online(canned("refuse", http_reply(500, R"({"code":"oops"})"))));
  // One request for three events: they share a batch, and the failed batch is not tried again
  // within the same run.
  ASSERT_EQ(batches().size(), 1u);
  EXPECT_EQ(store().events.size(), 3u);
  EXPECT_TRUE(store().sent.empty());

  pet_events::send_pending(config, online(live));
  pet_events::send_pending(config, online(live));
  const auto sent = batches();
  // The log still holds the refused request, so two means one refusal and one success.
  ASSERT_EQ(sent.size(), 2u) << "the second run finds nothing to send";
  EXPECT_EQ(sent[1], (std::vector<std::string>{"quest-q00", "quest-q01", "quest-q02"}));
  EXPECT_TRUE(store().events.empty());
}

TEST_F(PetEventsSender, AnEmptyOkReplyTakesTheBatchAndChangesNothingElse) {
  fs::create_directories(config);
  testing::write_bytes(config / "pet-events.json",
                       R"({"events":[7,{"id":"quest-x","type":"quest"}],"lastDay":"","sent":[]})");
  pet_events::send_pending(config, online(canned("empty", http_reply(200, ""))));
  ASSERT_EQ(batches().size(), 1u);
  EXPECT_EQ(batches()[0], (std::vector<std::string>{"7", "quest-x"}));
  // Both entries leave the queue, but only quest-x has an id to remember, so the 7 is not in the
  // sent list.
  EXPECT_EQ(testing::read_bytes(config / "pet-events.json"), R"({"events":[],"lastDay":"","sent":["quest-x"]})");
  // With no body in the reply there is nothing to store, so neither the statistics nor the pet
  // file may appear.
  EXPECT_FALSE(fs::exists(config / "pet-stats.json"));
  EXPECT_FALSE(fs::exists(config / "pet.bin"));
}

TEST_F(PetEventsSender, ARecorderOnTheMainThreadDoesNotWaitForAHeldReply) {
  pet::PetRecord record;
  record.access = online("hold-note");
  // The held request must outlast the steps below. With a shorter limit it could time out before
  // the test releases it.
  record.access.exchange.request_limit = std::chrono::seconds(10);
  record.access.exchange.socket_limit = std::chrono::seconds(10);
  queue_quests(1);
  pet_events::start_sender(config, record.access);
  // The check below means something only once the request has reached the server and is waiting
  // for its reply.
  ASSERT_TRUE(testing::eventually([] { return batches().size() == 1; })) << "the sender never asked";

  const ipc::Command<pet::PetRecord>* share = nullptr;
  for (const auto& row : pet::pet_commands()) {
    if (row.name == "pet_note_share") share = &row;
  }
  ASSERT_NE(share, nullptr);
  // The row must be one that runs on the main thread, because the point is that this thread is not
  // blocked.
  ASSERT_EQ(share->mode, ipc::RunMode::main);
  const ipc::Answer answer = share->main(record, ipc::Request{"pet_note_share", {{"via", " copy "}}, "settings"});
  // Read straight after the answer, before any other check takes time. The missing marker shows
  // that the reply had not yet gone out.
  const bool still_held = !fs::exists(server_->pki.folder / "replied-note");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(ipc::answer_json(answer), "null");
  EXPECT_TRUE(still_held) << "pet_note_share waited for the account's reply";
  const auto queued = store();
  // The event in flight stays queued until its reply arrives, and the new one is added behind it.
  // The blanks around "copy" did not matter.
  ASSERT_EQ(queued.events.size(), 2u);
  EXPECT_EQ(queued.events[1]["id"], "quest-share-link");

  testing::write_bytes(server_->pki.folder / "release-note", "");
  // Releasing the reply must clear both events, including the one recorded while the first request
  // was open. It was not in that batch, so it needs a second POST.
  ASSERT_TRUE(testing::eventually([&] { return store().events.empty() && store().sent.size() == 2; }))
      << testing::read_bytes(config / "pet-events.json");
  EXPECT_EQ(store().sent, (std::vector<std::string>{"quest-q00", "quest-share-link"}));
  // Both senders are done once the lock they take turns on is free.
  EXPECT_TRUE(testing::eventually([] { return batches().size() == 2; }));
  // Left in place, these markers would make a later hold in the same folder look released and
  // answered.
  fs::remove(server_->pki.folder / "release-note");
  fs::remove(server_->pki.folder / "replied-note");
}

TEST_F(PetEventsSender, OnlyACopyRecordsTheShareQuest) {
  pet::PetRecord record;
  record.access = offline();
  const ipc::Command<pet::PetRecord>* share = nullptr;
  for (const auto& row : pet::pet_commands()) {
    if (row.name == "pet_note_share") share = &row;
  }
  ASSERT_NE(share, nullptr);
  // The match is exact as to case, so "COPY" does not count. Other values still answer null,
  // because they are no error, just nothing to record.
  for (const char* via : {"paste", "", "COPY"}) {
    const ipc::Answer answer = share->main(record, ipc::Request{"pet_note_share", {{"via", via}}, "settings"});
    EXPECT_EQ(ipc::answer_json(answer), "null") << via;
  }
  EXPECT_FALSE(fs::exists(config / "pet-events.json"));
  // A missing key, unlike an unknown value, is an error for the caller.
  const ipc::Answer missing = share->main(record, ipc::Request{"pet_note_share", nlohmann::json::object(), "settings"});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `via` for command `pet_note_share`: command pet_note_share missing required key via");
}

}  // namespace
}  // namespace tamboa::pet_test
