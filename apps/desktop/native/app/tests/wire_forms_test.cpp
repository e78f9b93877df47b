// The two forms the Dorvel page reads, byte for byte, and read back by a
// JSON reader other than ours.
#include <gtest/gtest.h>

#include <fstream>

#include "adapters/live/live_session.hpp"
#include "bridge/server/card.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::app::app_test {
namespace {

// One serialized value beside the exact text it must equal; the name tells which form failed.
struct Form {
  const char* name;
  std::string written;
  std::string expected;
};

// The title holds a quote, a line break and a backslash, so escaping is covered too. Fields left
// alone show the defaults: empty texts and lists are still written, while diff, questions and
// project have no key.
Card minimal_card() {
  Card card;
  card.id = "req_1";
  card.agent_label = "Codex";
  card.title = "Run \"make\"\n\\ now";
  card.kind = "permission";
  card.index = 1;
  card.total = 2;
  return card;
}

// Both times are the same moment: 1700000000123 ms is 1700000000 whole seconds. The model stays
// unset and is written as null rather than left out.
live::LiveSession minimal_row() {
  live::LiveSession row;
  row.id = "s1";
  row.agent = "codex";
  row.state = "thinking";
  row.updated_at = 1700000000;
  row.updated_at_ms = 1700000000123;
  return row;
}

// Both tests read this list, so a form added here is compared with its literal and also sent
// through Python. Key order counts, since whole strings are compared.
std::vector<Form> forms() {
  std::vector<Form> out;
  out.push_back({"minimal card: twelve keys", cards::serialize_card(minimal_card()),
                 R"({"id":"req_1","agentLabel":"Codex","title":"Run \"make\"\n\\ now","detail":"","index":1,)"
                 R"("total":2,"kind":"permission","prompt":"","options":[],"safety":false,"practice":false,)"
                 R"("canAnswer":false})"});
  Card edit = minimal_card();
  edit.title = "Edit";
  // A missing line number becomes null, but 0 is a real value and is written as 0.
  edit.diff = {{std::nullopt, " ", "ctx"}, {0, "+", "new"}};
  edit.questions = {{"Which?", {}}};
  edit.project = "/w";
  out.push_back({"diff lines with n null and 0, a question without options",
                 cards::serialize_card(edit),
                 R"({"id":"req_1","agentLabel":"Codex","title":"Edit","detail":"","index":1,"total":2,)"
                 R"("kind":"permission","prompt":"","options":[],"safety":false,)"
                 R"("diff":[{"n":null,"op":" ","text":"ctx"},{"n":0,"op":"+","text":"new"}],)"
                 R"("questions":[{"prompt":"Which?","options":[]}],"practice":false,"canAnswer":false,)"
                 R"("project":"/w"})"});
  out.push_back({"empty card list", cards::serialize_cards({}), "[]"});
  out.push_back({"minimal session: ten keys, model null", sessions::serialize_session(minimal_row()),
                 R"({"id":"s1","agent":"codex","project":"","title":"","prompt":"","state":"thinking",)"
                 R"("detail":"","model":null,"updatedAt":1700000000,"updatedAtMs":1700000000123})"});
  live::LiveSession busy = minimal_row();
  busy.model = "gpt-5";
  busy.files = 3;
  // In a background, unset and false fields are dropped: this item keeps only its label, and
  // neither startedAt, scheduled nor uncounted appears. The count is written even when it is 0.
  busy.background = live::SessionBackground{0, std::vector<live::SessionBackgroundItem>{{"watch", std::nullopt, false}}, false};
  // A cue differs from a background: its empty text, empty options and false canAnswer are all
  // written.
  busy.cue = live::SessionCue{"approval", "codex", "", {}, false, ""};
  busy.handback = true;
  out.push_back({"session with a background and a cue", sessions::serialize_session(busy),
                 R"({"id":"s1","agent":"codex","project":"","title":"","prompt":"","state":"thinking",)"
                 R"("detail":"","model":"gpt-5","updatedAt":1700000000,"updatedAtMs":1700000000123,"files":3,)"
                 R"("background":{"count":0,"items":[{"label":"watch"}]},)"
                 R"("cue":{"kind":"approval","agent":"codex","text":"","options":[],"canAnswer":false,)"
                 R"("jumpTarget":""},"handback":true})"});
  // No item list and an empty one are different forms: the first has no items key, the second has
  // an empty array.
  out.push_back({"background without items", sessions::serialize_background({0, std::nullopt, false}),
                 R"({"count":0})"});
  out.push_back({"background with an empty item list",
                 sessions::serialize_background({0, std::vector<live::SessionBackgroundItem>{}, false}),
                 R"({"count":0,"items":[]})"});
  // The count is written as given and not taken from the list: here it is 2 with one item.
  out.push_back({"background item started and scheduled",
                 sessions::serialize_background(
                     {2, std::vector<live::SessionBackgroundItem>{{"cron", 1700000000, true}}, true}),
                 R"({"count":2,"items":[{"label":"cron","startedAt":1700000000,"scheduled":true}],"uncounted":true})"});
  // The expected text is put together from the single form, so this checks only the brackets and
  // the comma between rows.
  out.push_back({"session list", sessions::serialize_sessions({minimal_row(), minimal_row()}),
                 "[" + sessions::serialize_session(minimal_row()) + "," + sessions::serialize_session(minimal_row()) +
                     "]"});
  out.push_back({"empty session list", sessions::serialize_sessions({}), "[]"});
  return out;
}

TEST(WireForms, ByteForByte) {
  for (const auto& form : forms()) EXPECT_EQ(form.written, form.expected) << form.name;
}

// Python keeps the order of keys, and with compact separators and no ASCII escaping it should
// print the same bytes it read. Each form has to fit on one line, which holds because a line break
// inside a text is written as an escape.
TEST(WireForms, PythonReadsEachFormAndWritesItBackTheSame) {
  const auto folder = tamboa::testing::make_temp_folder("wire");
  ASSERT_FALSE(folder.empty());
  const auto file = folder / "forms.txt";
  const auto all = forms();
  {
    // The inner block closes the stream, so the whole file is on disk before the child opens it.
    std::ofstream out(file, std::ios::binary);
    for (const auto& form : all) out << form.written << '\n';
  }
  tamboa::testing::ChildSpec spec;
  spec.argv = {"/usr/bin/python3", "-c",
               "import json,sys\n"
               "for line in open(sys.argv[1], encoding='utf-8'):\n"
               "    print(json.dumps(json.loads(line), ensure_ascii=False, separators=(',', ':')))\n",
               file.string()};
  // Makes the child print UTF-8 whatever the locale, to match the encoding the file is read with.
  spec.env = {{"PYTHONIOENCODING", "utf-8"}};
  const auto result = tamboa::testing::run_child(spec);
  // Removed before the assertions, so a failure leaves no folder behind.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text that ends in a line break counts as a line; a cut-off last line would show up as a
  // wrong count.
  for (std::size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(result.out.substr(start, end - start));
  }
  // The loop below indexes both lists, so unequal sizes must end the test here.
  ASSERT_EQ(lines.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(lines[i], all[i].written) << all[i].name;
}

}  // namespace
}  // namespace tamboa::app::app_test
