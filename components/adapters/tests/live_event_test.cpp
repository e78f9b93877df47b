/*
 * Checks how a JSON payload, an agent key, a state and a prompt flag become one LiveEvent, and
 * where its model name comes from when the payload gives none. The first tests pass JSON straight
 * to build_live_event and compare fields. The next feed text to the two model parsers, with no
 * disk involved. The fixture tests join both halves: they lay out real files in a temporary
 * folder, point the environment or the payload at them, and read the model from the built event.
 * Their steps build on each other, as later checks use files and variables set earlier in the same
 * test.
 */
#include "adapters/live/agent_model_files.hpp"
#include "tests/support/json_fixture.hpp"
#include "adapters/live/live_event.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tamboa::live {
namespace {

using json_text::Json;

using test_json::payload;

TEST(LiveEvent, BuilderFillsWhatThePayloadSays) {
  // In a raw string the \n stays two characters until the JSON parser turns it into a real
  // newline. The prompt thus covers both trimming at the ends and a line break turned into a
  // blank, and the slash at the end of cwd must not give an empty project.
  const Json p = payload(R"({"session_id":"s-1","cwd":"/home/u/tam-boa/","prompt":"  fix\nthe bug ",
    "model":"gpt-5","tool_input":{"command":"cargo test"}})");
  const LiveEvent e = build_live_event("codex", p, SessionState::running, true);
  EXPECT_EQ(e.id, "s-1");
  EXPECT_EQ(e.agent, "codex");
  EXPECT_EQ(e.project, "tam-boa");
  EXPECT_EQ(e.detail, "cargo test");
  EXPECT_EQ(e.surface, "");
  EXPECT_EQ(e.prompt, "fix the bug");
  EXPECT_EQ(e.model, "gpt-5");
  EXPECT_EQ(state_word(e.state), "running");
  EXPECT_TRUE(e.new_prompt);
  // The flags are joined with "or", so a single one set by default fails the check.
  EXPECT_FALSE(e.cue || e.background);
  EXPECT_EQ(e.helpers + e.tasks_done + e.tasks_total + e.files + e.commands, 0);
  EXPECT_FALSE(e.keep_state || e.replace_background || e.keep_question || e.stop_if_active ||
               e.handback);

  // The payload still holds a prompt here. The last argument alone keeps it out of the event, so a
  // caller that passes false gets neither the text nor new_prompt.
  const LiveEvent quiet = build_live_event("codex", p, SessionState::thinking, false);
  EXPECT_FALSE(quiet.prompt.has_value());
  EXPECT_FALSE(quiet.new_prompt);
  // A blank prompt counts as none even when the flag asks for it.
  EXPECT_FALSE(build_live_event("codex", payload(R"({"prompt":"  "})"), SessionState::thinking, true).prompt);
  EXPECT_EQ(build_live_event("codex", payload(R"({"tool_info":{"user_prompt":"hi"}})"), SessionState::thinking, true).prompt,
            "hi");
  // The agent key is copied as given, and is the id when nothing else is.
  const LiveEvent bare = build_live_event("Weird Agent", payload("{}"), SessionState::idle, false);
  EXPECT_EQ(bare.agent, "Weird Agent");
  EXPECT_EQ(bare.id, "Weird Agent");
  // Without a session id the id is built from the agent and the last folder of cwd, and a
  // backslash separates folders too: C:\src\app gives "cline:app".
  EXPECT_EQ(build_live_event("cline", payload(R"({"cwd":"C:\\src\\app"})"), SessionState::idle, false).id, "cline:app");
}

// The state picks which part of the tool input is shown. Running takes the command and falls back
// to the file; reading and writing take the file first. With no file, reading takes the pattern
// before the command, while writing goes on to the command.
TEST(LiveEvent, DetailDependsOnTheState) {
  const std::string both = R"({"tool_input":{"command":"make all","file_path":"/w/src/main.rs","pattern":"*.rs"}})";
  const std::string pattern_only = R"({"toolInput":{"glob":"src/**/*.ts"}})";
  const std::string pattern_command = R"({"input":{"pattern":"TODO","command":"rg TODO"}})";
  const std::string file_only = R"({"toolArgs":{"path":"notes.md"}})";
  // The tool_input here is no object, so the command is read from the payload's own top level.
  const std::string top_level = R"({"command":"ls","tool_input":"not an object"})";
  const std::string blank_file = R"({"tool_input":{"file_path":"  ","command":"echo"}})";
  // The rows point at the strings above instead of copying them, so those must stay alive as long
  // as the table.
  const struct {
    const std::string* input;
    const char* state;
    const char* detail;
  } rows[] = {
      {&both, "running", "make all"},
      {&both, "reading", "main.rs"},
      {&both, "writing", "main.rs"},
      {&both, "thinking", "main.rs"},
      {&pattern_only, "reading", "src/**/*.ts"},
      {&pattern_only, "writing", ""},  // a pattern only describes a read
      {&pattern_only, "running", ""},
      {&pattern_command, "reading", "TODO"},
      {&pattern_command, "writing", "rg TODO"},
      {&file_only, "running", "notes.md"},
      {&top_level, "running", "ls"},
      {&blank_file, "writing", "echo"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(build_live_event("claude", payload(*row.input), state_from_word(row.state).value(), false).detail,
              row.detail)
        << *row.input << " " << row.state;
  }
}

// The folder name is matched without regard to case, as "Antigravity-IDE" gives "ide". In the two
// rows with both paths the answer agrees with the artifact folder, whichever key is written first.
TEST(LiveEvent, AntigravitySurface) {
  const struct {
    const char* payload;
    const char* surface;
  } rows[] = {
      {R"({"transcriptPath":"/x/Antigravity-IDE/t.jsonl"})", "ide"},
      {R"({"artifactDirectoryPath":"/x/antigravity-cli/a","transcript_path":"/x/antigravity/t"})", "cli"},
      {R"({"transcriptPath":"/x/antigravity-cli/t","artifactDirectoryPath":"/antigravity-ide"})", "ide"},
      {R"({"artifact_directory_path":"C:\\Users\\me\\.Antigravity\\brain"})", "app"},
      {R"({"transcriptPath":"/x/other/t"})", ""},
      {R"({})", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(build_live_event("antigravity", payload(row.payload), SessionState::idle, false).surface, row.surface)
        << row.payload;
  }
  // The first payload gives "ide" for antigravity; under another agent key the same path must
  // leave the surface empty.
  EXPECT_EQ(build_live_event("cline", payload(rows[0].payload), SessionState::idle, false).surface, "");
}

// The key counts inside the exact section [models]: one before any section, in [models.extra] or
// after a later header is passed over. Double quotes, single quotes and bare values are all read,
// with a trailing comment or carriage return dropped. An empty or unterminated value gives no
// model.
TEST(LiveAgentModelFiles, ConfigDefaultModel) {
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"[models]\ndefault = \"grok-4\"\n", "grok-4"},
      {"default = \"top\"\n[models]\n# default = \"old\"\n  default='grok-code' # fast\n", "grok-code"},
      {"[ui]\ndefault = \"dark\"\n[models]\nfast = \"x\"\n", std::nullopt},
      {"[models]\r\ndefault = grok-3 # bare\r\n", "grok-3"},
      {"[models.extra]\ndefault = \"no\"\n", std::nullopt},
      {"[models]\n\"default\" = \"quoted-key\"\n", "quoted-key"},
      {"[models]\ndefault = \"\"\n", std::nullopt},
      {"[models]\ndefault = \"unterminated\n", std::nullopt},
      {"[other]\n[models]\ndefaults = \"x\"\n[next]\ndefault = \"y\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(config_default_model(in), out) << in;
}

// The key must match in full and hold a non-empty string. In the third row the number 5 is skipped
// and the search goes on into the nested object, giving "second". A name of 50 characters is cut
// to 40.
TEST(LiveAgentModelFiles, SummaryModel) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {R"({"current_model_id": "gemini-3-pro"})", "gemini-3-pro"},
      {"{\"current_model_id\"\n:\t\"m1\"}", "m1"},
      {R"({"current_model_id": 5, "x": {"current_model_id":"second"}})", "second"},
      {R"({"current_model_id_x": "no"})", std::nullopt},
      {R"({"current_model_id": "")", std::nullopt},
      {R"({"model": "m"})", std::nullopt},
      {"{\"current_model_id\":\"" + std::string(50, 'm') + "\"}", std::string(40, 'm')},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(summary_model(in), out) << in;
}

// A scratch folder and the environment the model look-up reads, restored
// after each test.
class LiveModelFiles : public ::testing::Test {
 protected:
  // The old values are saved before anything can fail, because TearDown also runs after a failed
  // SetUp and restores from saved_.
  void SetUp() override {
    for (const char* name : {"GROK_HOME", "USERPROFILE", "HOME"}) {
      const char* value = std::getenv(name);
      // The text is copied since later setenv calls may invalidate the pointer from getenv. An
      // empty optional keeps "unset" apart from "set to nothing".
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
    std::string base = "/tmp/tamboa-live-XXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    // HOME is then pointed at a folder that is never created, so a real .grok folder of whoever
    // runs the tests cannot decide a result.
    root_ = base;
    ::unsetenv("GROK_HOME");
    ::unsetenv("USERPROFILE");
    ::setenv("HOME", (root_ + "/nohome").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
    }
    // The error code form does not throw, so a failed clean-up is reported as a test failure.
    // Links are removed themselves, not followed.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
  // Creates the folder with its missing parents and returns its absolute path; an existing folder
  // is fine. It uses EXPECT because ASSERT cannot return from a function that has a value to give
  // back.
  std::string dir(const std::string& rel) {
    const std::string path = root_ + "/" + rel;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    EXPECT_FALSE(ec) << ec.message();
    return path;
  }
  // Binary mode keeps the byte count exact, which the size limit tests need. The temporary stream
  // closes at the end of the statement, so the content is on file before the next look-up. The
  // parent folder must exist already.
  static void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  // Goes through the whole builder, so the folder search, the file checks and the parser are all
  // covered.
  std::optional<std::string> grok_model(const std::string& payload_text = "{}") {
    return build_live_event("grok", payload(payload_text), SessionState::thinking, false).model;
  }

  std::string root_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(LiveModelFiles, GrokModelFromItsConfig) {
  const std::string home = dir("grokhome");
  write(home + "/config.toml", "[models]\ndefault = \"grok-4-fast\"\n");
  EXPECT_EQ(grok_model(), std::nullopt);  // no GROK_HOME, no ~/.grok
  ::setenv("GROK_HOME", home.c_str(), 1);
  EXPECT_EQ(grok_model(), "grok-4-fast");
  // A model in the payload wins over the config file that GROK_HOME still names.
  EXPECT_EQ(grok_model(R"({"model_name":"from-payload"})"), "from-payload");
  // GROK_HOME is still set, yet another agent must not pick up this model.
  EXPECT_EQ(build_live_event("codex", payload("{}"), SessionState::thinking, false).model, std::nullopt);

  // A GROK_HOME that does not exist falls back to .grok in the home folder,
  // USERPROFILE before HOME.
  ::setenv("GROK_HOME", (root_ + "/missing").c_str(), 1);
  write(dir("h/.grok") + "/config.toml", "[models]\ndefault = \"from-home\"\n");
  write(dir("p/.grok") + "/config.toml", "[models]\ndefault = \"from-profile\"\n");
  ::setenv("HOME", (root_ + "/h").c_str(), 1);
  EXPECT_EQ(grok_model(), "from-home");
  ::setenv("USERPROFILE", (root_ + "/p").c_str(), 1);
  EXPECT_EQ(grok_model(), "from-profile");
}

// Each obstacle takes the name config.toml in turn and has to be removed before the next one can
// be put there.
TEST_F(LiveModelFiles, GrokConfigMustBeASmallPlainFile) {
  const std::string home = dir("g");
  ::setenv("GROK_HOME", home.c_str(), 1);
  const std::string elsewhere = root_ + "/real.toml";
  write(elsewhere, "[models]\ndefault = \"linked\"\n");
  // The target is a valid config, so a missing model can come from nothing but the link.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (home + "/config.toml").c_str()), 0);
  EXPECT_EQ(grok_model(), std::nullopt);
  ::unlink((home + "/config.toml").c_str());

  dir("g/config.toml");
  EXPECT_EQ(grok_model(), std::nullopt);
  ::rmdir((home + "/config.toml").c_str());

  const std::string line = "[models]\ndefault = \"big\"\n";
  // The padding is a comment line, which leaves the size as the sole difference. The text before
  // it is 25 bytes, so limit minus 25 signs make a file of exactly the limit, which is still read;
  // one more byte is refused.
  write(home + "/config.toml", line + std::string(grok_config_limit - line.size(), '#'));
  EXPECT_EQ(grok_model(), "big");
  write(home + "/config.toml", line + std::string(grok_config_limit - line.size() + 1, '#'));
  EXPECT_EQ(grok_model(), std::nullopt);

  ASSERT_EQ(::unlink((home + "/config.toml").c_str()), 0);
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo((home + "/config.toml").c_str(), 0600), 0);
  EXPECT_EQ(grok_model(), std::nullopt);  // neither read nor waited on
}

TEST_F(LiveModelFiles, AntigravityModelFromSummary) {
  const std::string artifacts = dir("brain/abc");
  const std::string transcripts = dir("conv/t1");
  const auto model = [&](const std::string& body) {
    return build_live_event("antigravity", payload(body), SessionState::thinking, false).model;
  };
  // The paths are put into the JSON unescaped, which works because the temporary folder's name
  // holds no quote or backslash.
  const std::string by_artifacts = R"({"artifactDirectoryPath":")" + artifacts + R"("})";
  // log.jsonl is never created: the folder part of the path is what leads to the summary.
  const std::string by_transcript = R"({"transcriptPath":")" + transcripts + R"(/log.jsonl"})";
  EXPECT_EQ(model(by_artifacts), std::nullopt);

  // The summary is first put in the parent, then in the folder itself, to show that the parent
  // serves as a fallback and loses once the folder has its own.
  write(root_ + "/brain/summary.json", R"({"current_model_id": "parent-model"})");
  EXPECT_EQ(model(by_artifacts), "parent-model");
  write(artifacts + "/summary.json", R"({"current_model_id": "own-model"})");
  EXPECT_EQ(model(by_artifacts), "own-model");

  write(transcripts + "/summary.json", R"({"current_model_id":"t-model"})");
  EXPECT_EQ(model(by_transcript), "t-model");
  // Every named folder comes before any parent: brain/empty has none of its
  // own, and its parent's summary loses to the transcript folder's.
  const std::string both = R"({"transcriptPath":")" + transcripts + R"(/log.jsonl","artifact_directory_path":")" +
                           dir("brain/empty") + R"("})";
  EXPECT_EQ(model(both), "t-model");
  EXPECT_EQ(model(R"({"model":"named","transcriptPath":")" + transcripts + R"(/x"})"), "named");
  EXPECT_EQ(build_live_event("cline", payload(by_transcript), SessionState::thinking, false).model, std::nullopt);
  // Relative and Windows paths name no folder here.
  EXPECT_EQ(model(R"({"transcriptPath":"conv/t1/log.jsonl","artifactDirectoryPath":"C:\\brain\\abc"})"),
            std::nullopt);
}

TEST_F(LiveModelFiles, AntigravitySummaryMustBeASmallPlainFile) {
  const std::string folder = dir("a/b");
  const std::string body = R"({"artifactDirectoryPath":")" + folder + R"("})";
  // Each call builds a new event, so a change to the files between two calls must show in the
  // result.
  const auto model = [&] { return build_live_event("antigravity", payload(body), SessionState::idle, false).model; };
  const std::string outside = root_ + "/outside.json";
  write(outside, R"({"current_model_id":"linked"})");
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/summary.json").c_str()), 0);
  EXPECT_EQ(model(), std::nullopt);
  ::unlink((folder + "/summary.json").c_str());

  dir("a/b/summary.json");
  EXPECT_EQ(model(), std::nullopt);
  ::rmdir((folder + "/summary.json").c_str());

  const std::string head = R"({"current_model_id":"large"})";
  // The model stands at the very start, so an oversized file is refused as a whole and not read up
  // to the limit. The spaces after the object change nothing but the size.
  write(folder + "/summary.json", head + std::string(antigravity_summary_limit + 1 - head.size(), ' '));
  EXPECT_EQ(model(), std::nullopt);
  write(folder + "/summary.json", head + std::string(antigravity_summary_limit - head.size(), ' '));
  EXPECT_EQ(model(), "large");

  // A folder reached through a link is read at its real place.
  ASSERT_EQ(::symlink(folder.c_str(), (root_ + "/via").c_str()), 0);
  // Unlike a linked summary file, a linked folder is accepted. The file of exactly the limit from
  // the step before is still there, hence "large".
  EXPECT_EQ(build_live_event("antigravity", payload(R"({"artifactDirectoryPath":")" + root_ + R"(/via"})"),
                             SessionState::idle, false)
                .model,
            "large");
}

}  // namespace
}  // namespace tamboa::live
