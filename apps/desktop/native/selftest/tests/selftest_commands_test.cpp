// The self-test's commands over the application's slots, with an
// in-process bridge whose hook log the test fills.
#include "desktop/native/selftest/selftest_commands.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/page_liveness.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::selftest {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// A command's answer cut down to its flag and JSON text, so that one comparison checks both. Error
// messages are JSON strings too, which is why the expected ones carry their own quotes.
struct Got {
  bool ok = false;
  std::string json;
  bool operator==(const Got&) const = default;
};
// Lets the test library print both sides when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Got& got) { return out << (got.ok ? "ok " : "error ") << got.json; }

// Holds the runtime and the state the commands share: the running bridge, the current run and the
// two flags. Tests act through call, which goes by the command table, and then look at the flags,
// the files or the next poll.
class SelftestCommands : public testing::TempHome {
 protected:
  // The base class goes first because the home and config folders are used below, and the runtime
  // must be running before a task is given to it.
  void SetUp() override {
    TempHome::SetUp();
    // The expected sentences are English, so the language settings of the machine must not reach
    // the commands.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    rt.start();
    server::BridgeConfig config;
    config.token = std::string(64, 'e');
    // The local variable hides the fixture's folder of the same name, hence the explicit this.
    config.config_dir = this->config;
    // The bridge exists from here on, but running_bridge stays empty until start_bridge, so a test
    // can also run the commands without one.
    bridge = server::make_bridge_state(config, rt.executor(), rt.blocking_executor(), 0);
    // Test folders and the system's name come from the temporary home, which makes "debian 12" in
    // the report the same on every machine.
    host.options.temp_folder = home / "tmp";
    host.options.os_release = home / "os-release";
    write_bytes(home / "os-release", "ID=debian\nVERSION_ID=\"12\"\n");
  }
  // The threads are joined before the base class tears down the home, so no task is still using
  // its files.
  void TearDown() override {
    rt.stop();
    rt.join();
    TempHome::TearDown();
  }

  template <class T>
  T run(runtime::Task<T> task) {
    return runtime_test::run_task(rt.executor(), std::move(task));
  }

  // Fills the slot through which the commands reach the bridge. Only the sending half of the reply
  // slot is kept, as no test waits for the shutdown signal.
  void start_bridge() {
    auto shutdown = runtime::reply_slot<bool>(rt.executor(), false).first;
    // The lambda takes the fixture and the sender as parameters and captures nothing: a coroutine
    // keeps its parameters in its own frame, while captures would live in the lambda object.
    run([](SelftestCommands& t, runtime::ReplySender<bool> sender) -> runtime::Task<void> {
      auto slot = co_await t.running_bridge.lock();
      *slot = server::BridgeHandle{t.bridge, server::ShutdownTrigger(std::move(sender))};
    }(*this, std::move(shutdown)));
  }

  // Records an arrival directly in the bridge's state, with the version that the expected texts
  // name. The commands can see it only after start_bridge, because the host knows the bridge
  // through the slot alone.
  void arrive(CommandAgent agent, std::string word) {
    run(server::note_hook_arrival(*bridge, agent, nlohmann::json{{"cli_version", "2.1.139"}}, std::move(word)));
  }

  // Finds the command by name in the table and runs its task to the end. The default window is
  // "settings", the one from which a restore is accepted.
  Got call(std::string_view name, nlohmann::json args = nlohmann::json::object(), std::string window = "settings") {
    const ipc::Command<SelftestHost>* row = nullptr;
    for (const auto& r : selftest_commands()) {
      if (r.name == name) row = &r;
    }
    // An assertion that returns needs a void function, so an unknown name is recorded as a failure
    // here and the next line leaves by hand.
    EXPECT_NE(row, nullptr) << name;
    if (row == nullptr) return {};
    const auto answer = run(row->task(host, ipc::Request{std::string(name), std::move(args), std::move(window)}));
    return {answer.ok, ipc::answer_json(answer)};
  }

  // The begun run's test folder, from the command it handed out.
  fs::path begin(const std::string& agent, std::string window = "settings") {
    const Got got = call("selftest_begin", {{"agent", agent}}, std::move(window));
    EXPECT_TRUE(got.ok) << got.json;
    if (!got.ok) return {};
    const auto reply = nlohmann::json::parse(got.json);
    const std::string command = reply["command"];
    // The command ends in > '<folder>/note.txt'. The path starts after these three characters, and
    // the extra 1 in the length drops the closing quote, so > '/t/a/note.txt' gives /t/a once
    // parent_path has removed the file name.
    const std::string start = "> '";
    const std::size_t at = command.find(start);
    return fs::path(command.substr(at + start.size(), command.size() - at - start.size() - 1)).parent_path();
  }

  // Polls anew on each call, so a hook or file added between two calls shows in the second.
  nlohmann::json steps() {
    const Got got = call("selftest_poll");
    EXPECT_TRUE(got.ok) << got.json;
    return got.ok ? nlohmann::json::parse(got.json) : nlohmann::json();
  }
  // Joins status and detail into one string, such as "WAIT Press Approve on the dorvel.", so that
  // one comparison covers both. An id that is not in the list gives "(none)".
  std::string status_of(const std::string& id) {
    const auto polled = steps();
    for (const auto& s : polled["steps"]) {
      if (s["id"] == id) return s["status"].get<std::string>() + " " + s["detail"].get<std::string>();
    }
    return "(none)";
  }

  // Members are built in this order, so the runtime comes before everything that needs its
  // executors.
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2, .blocking_threads = 1}};
  std::shared_ptr<server::BridgeState> bridge;
  runtime::Slot<std::optional<server::BridgeHandle>> running_bridge;
  // Empty until a begin and again after a finish; that is the state in which poll answers "Start a
  // test first."
  runtime::Slot<std::optional<SelftestRun>> run_slot;
  std::atomic<bool> paused{false};
  std::atomic<bool> page_ready{false};
  // Stays last because it is built from the slots and flags above. It works on the same flags the
  // tests read, not on copies.
  SelftestHost host{running_bridge, run_slot, paused, &page_ready, rt.blocking_executor(), {}};
};

// Poll, mark, restore and report need a run. Pause, resume and finish succeed here with neither a
// run nor a running bridge.
TEST_F(SelftestCommands, WithoutARunTheRunsCommandsAskForOneAndTheFlagOnesStillAnswer) {
  const Got first{false, "\"Start a test first.\""};
  EXPECT_EQ(call("selftest_poll"), first);
  EXPECT_EQ(call("selftest_mark", {{"field", "jump"}, {"value", true}}), first);
  EXPECT_EQ(call("selftest_restore"), first);
  EXPECT_EQ(call("selftest_report"), first);
  paused = false;
  EXPECT_EQ(call("selftest_pause"), (Got{true, "null"}));
  EXPECT_TRUE(paused.load());
  EXPECT_EQ(call("selftest_resume"), (Got{true, "null"}));
  EXPECT_FALSE(paused.load());
  // Finish must lift a pause even when no run is left, or the application would stay paused.
  paused = true;
  EXPECT_EQ(call("selftest_finish"), (Got{true, "null"}));
  EXPECT_FALSE(paused.load());
}

// The folder's word is in lower case, an underscore becomes a hyphen, and blanks and other signs
// are dropped: "Gemini 2" gives gemini2. If nothing remains, as with "!!!", the word is agent. The
// reply still carries the agent's name as it was given.
TEST_F(SelftestCommands, BeginMakesAPrivateFolderNamedForTheAgentAndHandsOutTheCommand) {
  const struct {
    const char* agent;
    const char* word;
  } cases[] = {{"My_Agent!", "my-agent"}, {"!!!", "agent"}, {"claude", "claude"}, {"Gemini 2", "gemini2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    const Got got = call("selftest_begin", {{"agent", c.agent}});
    ASSERT_TRUE(got.ok) << got.json;
    // The ordered type keeps the keys as they were sent; the plain one would sort them and hide a
    // change of order.
    const auto reply = nlohmann::ordered_json::parse(got.json);
    std::vector<std::string> keys;
    for (const auto& [key, value] : reply.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"instruction", "command", "agent"}));
    EXPECT_EQ(reply["agent"], c.agent);
    const std::string command = reply["command"];
    // The doubled backslash leaves \n as two characters in the command, for printf to turn into a
    // line break, so the command stays on one line. What follows the last hyphen differs from run
    // to run, so only the start and the end are compared.
    const std::string prefix = "printf 'tam-boa-ok\\n' > '" + (home / "tmp").string() + "/tamboa-selftest-" + c.word + "-";
    EXPECT_TRUE(command.starts_with(prefix)) << command;
    EXPECT_TRUE(command.ends_with("/note.txt'")) << command;
    EXPECT_EQ(reply["instruction"], std::string("In ") + c.agent +
                                        ", ask it to run only this command. It writes one file inside the test folder. " +
                                        command);
  }
  // The folder is open to its owner alone. The note file must not exist yet, since later steps
  // take its presence as the sign that the command ran.
  const fs::path folder = begin("codex");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(testing::mode_of(folder), 0700u);
  EXPECT_FALSE(fs::exists(folder / "note.txt"));
}

TEST_F(SelftestCommands, PollGradesOnlyTheHooksOfThisAgentSinceTheBegin) {
  start_bridge();
  // These two come before the begin and must not count, which the failing hook step below proves.
  arrive(CommandAgent::claude, "called");
  arrive(CommandAgent::claude, "card");
  const fs::path folder = begin("claude");
  EXPECT_EQ(status_of("hook"), "FAIL Hook not called \u2014 agent config not loaded, restart the agent.");
  EXPECT_EQ(steps()["repair"], true);
  arrive(CommandAgent::codex, "called");
  arrive(CommandAgent::claude, "called");
  arrive(CommandAgent::claude, "card");
  const auto polled = steps();
  EXPECT_EQ(polled["repair"], false);
  // The plain JSON type sorts its keys, hence detail before id. The hook step has no time, so its
  // ms is null.
  EXPECT_EQ(polled["steps"][0].dump(), R"({"detail":"Hook called by claude 2.1.139.","id":"hook","ms":null,"status":"PASS"})");
  EXPECT_EQ(polled["steps"][1]["status"], "PASS");
  // The delay depends on how fast the test runs, so only its type is checked.
  EXPECT_TRUE(polled["steps"][1]["ms"].is_number_unsigned());
  EXPECT_EQ(status_of("approve"), "WAIT Press Approve on the dorvel.");
  // The file is written after the card was seen. In the other order the approve step would fail,
  // as the command would have run on its own.
  write_bytes(folder / "note.txt", "tam-boa-ok\n");
  EXPECT_EQ(status_of("approve"), "PASS Approve ran the command. The test file matched.");
  EXPECT_EQ(status_of("question"), "WAIT Ask the agent a question, answer the card, then mark it.");
}

// Field names must match exactly, so "Jump" is refused, and so is a value that is not a boolean.
TEST_F(SelftestCommands, TheMarks) {
  const fs::path folder = begin("claude");
  EXPECT_EQ(call("selftest_mark", {{"field", "Jump"}, {"value", true}}), (Got{false, "\"That step isn't available.\""}));
  EXPECT_EQ(call("selftest_mark", {{"field", "jump"}, {"value", "yes"}}).ok, false) << "a mistyped value";
  // False is an answer and not a missing one: the step goes to FAIL, not back to WAIT.
  EXPECT_EQ(call("selftest_mark", {{"field", "jump"}, {"value", false}}), (Got{true, "null"}));
  EXPECT_EQ(status_of("jump"), "FAIL Jump did not bring the right window to the front.");
  EXPECT_EQ(call("selftest_mark", {{"field", "question"}, {"value", true}}), (Got{true, "null"}));
  EXPECT_EQ(status_of("question"), "PASS The answer reached the agent.");
  // Deny takes the file away first, also with false.
  write_bytes(folder / "note.txt", "tam-boa-ok");
  EXPECT_EQ(call("selftest_mark", {{"field", "deny"}, {"value", false}}), (Got{true, "null"}));
  EXPECT_FALSE(fs::exists(folder / "note.txt"));
  // The mark with true makes the missing file count as a pass. Each poll looks at the folder
  // again, so a file written afterwards turns the step to FAIL, whatever its text.
  EXPECT_EQ(call("selftest_mark", {{"field", "deny"}, {"value", true}}), (Got{true, "null"}));
  EXPECT_EQ(status_of("deny"), "PASS Deny left the test file absent.");
  write_bytes(folder / "note.txt", "anything");
  EXPECT_EQ(status_of("deny"), "FAIL Deny was pressed but the test file exists, so the command ran.");
}

TEST_F(SelftestCommands, PauseTakesThePageAwayUntilResumeAndTheFailSafeReactsToTheFile) {
  start_bridge();
  // Set to true first, so that the change made by the pause can be seen.
  run(server::set_page_alive(*bridge, true));
  const fs::path folder = begin("claude");
  // A mark given before the pause does not count: after the pause the step is at WAIT again and
  // needs a new answer.
  EXPECT_EQ(call("selftest_mark", {{"field", "failsafe"}, {"value", true}}), (Got{true, "null"}));
  // A file left from an earlier step would look like a command that ran during the pause, so the
  // pause has to remove it.
  write_bytes(folder / "note.txt", "tam-boa-ok");
  EXPECT_EQ(call("selftest_pause"), (Got{true, "null"}));
  EXPECT_TRUE(paused.load());
  EXPECT_FALSE(bridge->page_alive.load());
  EXPECT_FALSE(fs::exists(folder / "note.txt"));
  EXPECT_EQ(status_of("failsafe"),
            "WAIT Pause is on. Run the command again. Then say whether the agent's own prompt appeared.");
  // The page is not ready: resume clears the flag and leaves the page gone.
  EXPECT_EQ(call("selftest_resume"), (Got{true, "null"}));
  EXPECT_FALSE(paused.load());
  EXPECT_FALSE(bridge->page_alive.load());
  // The flag is already cleared here, but the run remembers that it was paused, so the file still
  // fails the step.
  write_bytes(folder / "note.txt", "x");
  EXPECT_EQ(status_of("failsafe"), "FAIL The dorvel was paused, but the command still ran on its own.");
  // Once the page is ready, a resume also marks it alive again.
  page_ready = true;
  EXPECT_EQ(call("selftest_resume"), (Got{true, "null"}));
  EXPECT_TRUE(bridge->page_alive.load());
}

// A second begin replaces the current run and leaves the first folder on disk. Finish knows only
// the current run, so the first folder stays and the next poll finds no run.
TEST_F(SelftestCommands, FinishRemovesOnlyTheCurrentFolder) {
  const fs::path first = begin("codex");
  const fs::path second = begin("codex-app");
  ASSERT_NE(first, second);
  EXPECT_EQ(call("selftest_finish"), (Got{true, "null"}));
  EXPECT_TRUE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(call("selftest_poll"), (Got{false, "\"Start a test first.\""}));
}

TEST_F(SelftestCommands, RestorePutsTheAgentsFileBackOnlyForTheWindowThatBegan) {
  const fs::path file = *profile::config_path(AgentKind::codex);
  fs::create_directories(file.parent_path());
  // Written before the begin, because the restore's answer compares the file with its state at
  // that moment.
  write_bytes(file, "{\"theme\": \"dark\"}\n");
  // A Dorvel window never writes an agent's file, not even the one that began.
  begin("codex", "dorvel");
  EXPECT_EQ(call("selftest_restore", nlohmann::json::object(), "dorvel"), (Got{false, "\"That choice isn't available.\""}));
  begin("codex", "settings");
  const std::string command = "/opt/tamboa/tam-boa-hook -e codex";
  const profile::ProfilePlace place{config};
  // The change is planned first, and apply then gets the plan's hash together with the same
  // arguments.
  const auto preview = profile::plan(AgentKind::codex, file, command, false, place);
  ASSERT_TRUE(preview);
  ASSERT_TRUE(profile::apply(AgentKind::codex, file, preview->diffHash, command, false, place));
  // Without a real change to the file, the comparison after the restore would prove nothing.
  ASSERT_NE(read_bytes(file), "{\"theme\": \"dark\"}\n");

  EXPECT_EQ(call("selftest_restore", nlohmann::json::object(), "dorvel"), (Got{false, "\"That choice isn't available.\""}));
  EXPECT_EQ(call("selftest_restore", nlohmann::json::object(), "connect"), (Got{false, "\"That choice isn't available.\""}));
  EXPECT_NE(read_bytes(file), "{\"theme\": \"dark\"}\n") << "refused: nothing put back";
  // The refusals come first on purpose: after this success the file is back, and a refused call
  // that had wrongly restored it would go unnoticed.
  EXPECT_EQ(call("selftest_restore", nlohmann::json::object(), "settings"), (Got{true, "true"}));
  EXPECT_EQ(read_bytes(file), "{\"theme\": \"dark\"}\n");
}

TEST_F(SelftestCommands, RestoreAnswersWhetherEveryFileIsAsAtTheBegin) {
  // No file at the begin: true only once the created file is gone again.
  const fs::path file = *profile::config_path(AgentKind::codex);
  begin("codex");
  const std::string command = "/opt/tamboa/tam-boa-hook -e codex";
  const profile::ProfilePlace place{config};
  const auto preview = profile::plan(AgentKind::codex, file, command, false, place);
  ASSERT_TRUE(preview);
  ASSERT_TRUE(profile::apply(AgentKind::codex, file, preview->diffHash, command, false, place));
  EXPECT_EQ(call("selftest_restore"), (Got{true, "true"}));
  EXPECT_FALSE(fs::exists(file));
  // Nothing to put back: the restore's own reason.
  const Got none = call("selftest_restore");
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.json, "\"null\"");
  // An agent the program has no file for.
  begin("mystery-agent");
  EXPECT_EQ(call("selftest_restore"), (Got{false, "\"This agent has no config file to restore.\""}));
  EXPECT_TRUE(call("selftest_poll").ok);
}

// No bridge is started, so no hook is seen: the version is unknown, the hook step fails and the
// report has no log part.
TEST_F(SelftestCommands, TheReportWritesBothFilesAndAnswersWithTheDisplayLine) {
  const fs::path folder = begin("Codex");
  const std::string name = folder.filename().string();
  const Got got = call("selftest_report");
  ASSERT_TRUE(got.ok) << got.json;
  const std::string markdown = "# Tam Boa agent test\n\n- Agent: Codex\n- Version: unknown\n- OS: debian 12\n- App: " +
                               std::string(app::program_version) +
                               "\n\n"
                               "- hook FAIL: Hook not called \u2014 agent config not loaded, restart the agent.\n"
                               "- card WAIT: Waiting for the hook.\n"
                               "- approve WAIT: Waiting for a card.\n"
                               "- deny WAIT: After Approve passes, ask for the same command again and press Deny.\n"
                               "- question SKIP: This agent has no question card in Tam Boa.\n"
                               "- jump WAIT: Press Jump, then confirm yes or no.\n"
                               "- failsafe WAIT: Pause is on. Run the command again. Then say whether the agent's own "
                               "prompt appeared.\n"
                               "- restore WAIT: Press Restore when you want uninstall checked.\n";
  // Both files are named after the test folder and stand in the config folder's selftest
  // directory. The display line is not in the Markdown file; only the command's answer adds it.
  EXPECT_EQ(read_bytes(config / "selftest" / (name + ".md")), markdown);
  EXPECT_TRUE(nlohmann::json::accept(read_bytes(config / "selftest" / (name + ".json"))));
  EXPECT_EQ(nlohmann::json::parse(got.json).get<std::string>(),
            markdown + "\n\n## Display\n\nWAIT Move the mouse to another screen. The dorvel should stay on Settings \u2192 "
                       "Display.\n");
  // The display mark changes the line at the end of the next answer from WAIT to PASS.
  EXPECT_EQ(call("selftest_mark", {{"field", "display"}, {"value", true}}), (Got{true, "null"}));
  const std::string passed = nlohmann::json::parse(call("selftest_report").json).get<std::string>();
  EXPECT_TRUE(passed.ends_with("\n\n## Display\n\nPASS The dorvel stayed on the chosen screen.\n")) << passed;
}

TEST_F(SelftestCommands, AReportWhoseJsonFileCannotBeWrittenKeepsTheMarkdownFileAndSaysWhy) {
  const fs::path folder = begin("codex");
  const std::string name = folder.filename().string();
  // A directory that is not empty takes the JSON file's place, so the file can be neither written
  // nor moved there. The Markdown file must still exist afterwards, and the message must name the
  // cause.
  fs::create_directories(config / "selftest" / (name + ".json") / "in-the-way");
  const Got got = call("selftest_report");
  EXPECT_FALSE(got.ok);
  EXPECT_NE(got.json.find("directory"), std::string::npos) << got.json;
  EXPECT_TRUE(fs::exists(config / "selftest" / (name + ".md")));
}

}  // namespace
}  // namespace tamboa::selftest
