/*
 * Runs one guided test of an agent's hook and answers the page commands that drive it.
 * selftest_begin snapshots the agent's files, makes a private folder and stores a SelftestRun in
 * the host's run slot. The later commands work on that record: poll and report grade it through
 * step_texts, mark and pause change it, restore compares the agent's files with the snapshots, and
 * finish clears it and deletes the folder. A command that lends pooled a pointer into the run
 * keeps the slot locked until the job ends. Where both locks are held, running_bridge comes before
 * run.
 */
#include "desktop/native/selftest/selftest_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <system_error>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/page_liveness.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/selftest/probe.hpp"
#include "desktop/native/selftest/report.hpp"
#include "desktop/native/selftest/step_texts.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/clock.hpp"
#include "platform/posix_io.hpp"
#include "platform/process.hpp"
#include "platform/replace_file.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::selftest {
namespace {

namespace fs = std::filesystem;
using ipc::Answer;
using ipc::field;
using ipc::NoArgs;
using ipc::Request;
using Json = nlohmann::ordered_json;

struct AgentArgs {
  std::string agent;
  static constexpr auto fields = std::tuple{field("agent", &AgentArgs::agent)};
};

// The member named field hides the imported ipc::field inside this struct, so the tuple below has
// to spell out ipc::field.
struct MarkArgs {
  std::string field;
  bool value = false;
  static constexpr auto fields = std::tuple{ipc::field("field", &MarkArgs::field), ipc::field("value", &MarkArgs::value)};
};

// 64 x 2^20 = 67,108,864 bytes, the limit passed for each file a snapshot reads into memory.
constexpr std::size_t snapshot_limit = 64u << 20;

// Dumps on one line. Details can carry bytes from outside that are not valid UTF-8; the replace
// handler puts U+FFFD in their place, where the default handler would throw.
Answer json_answer(const Json& value) {
  return ipc::success_text(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Answer test_first() { return ipc::failure(i18n::tr("err.testFirst")); }

// The body on the blocking pool; one that ends abnormally answers the
// "background task stopped" text.
template <class F>
runtime::Task<std::optional<std::invoke_result_t<F&>>> pooled(const SelftestHost& host, F body) {
  // Empty means the body threw. A body that itself returns a Result therefore gives two layers:
  // the outer one says whether it ran to its end, the inner one holds its own error.
  std::optional<std::invoke_result_t<F&>> result;
  try {
    auto job = runtime::run_blocking(host.blocking, std::move(body));
    result.emplace(co_await std::move(job));
  } catch (const std::exception&) {
    result.reset();
  }
  co_return result;
}

// Copies the shared pointer under the lock and releases the lock before asking for the hooks. The
// bridge stays alive through the pointer even if the slot is emptied meanwhile, and callers can
// take the run slot afterwards without holding both. With no running bridge the list is empty.
runtime::Task<std::vector<server::RecentHook>> hooks_now(SelftestHost& host) {
  std::shared_ptr<server::BridgeState> bridge;
  {
    auto slot = co_await host.running_bridge.lock();
    if (*slot) bridge = (*slot)->bridge;
  }
  if (!bridge) co_return std::vector<server::RecentHook>{};
  auto copying = server::recent_hooks(*bridge);
  co_return co_await std::move(copying);
}

// Holds the bridge slot until the bridge has been told, and does nothing when no bridge runs. It
// must not be called with the run slot locked, since that would take the two locks in the opposite
// order to selftest_pause.
runtime::Task<void> tell_page_alive(SelftestHost& host, bool alive) {
  auto slot = co_await host.running_bridge.lock();
  if (!*slot) co_return;
  auto telling = server::set_page_alive(*(*slot)->bridge, alive);
  co_await std::move(telling);
}

bool page_ready(const SelftestHost& host) {
  return host.dorvel_page_ready != nullptr && host.dorvel_page_ready->load();
}

// A probe that is already gone is as good as one removed, so the error is dropped.
void remove_probe(const fs::path& folder) {
  std::error_code ignored;
  fs::remove(folder / probe_file, ignored);
}

// A file's bytes as they are now: none when its metadata cannot be read,
// an error text when it exists but cannot be read.
platform::Result<std::optional<std::string>> snapshot(const fs::path& file) {
  using R = platform::Result<std::optional<std::string>>;
  struct stat st {};
  // Any failure of stat counts as "no file", not only a missing one. Links are followed both here
  // and in the read below, so a linked configuration file is compared by its target's bytes.
  if (::stat(file.c_str(), &st) != 0) return R(std::nullopt);
  const auto read = platform::read_regular_file(file.string(), {.limit = snapshot_limit, .follow_link = true});
  if (read.error != 0) return R(std::unexpect, std::strerror(read.error));
  return R(read.bytes);
}

// Equal to the snapshot: the same bytes, or still gone.
bool unchanged(const fs::path& file, const std::optional<std::string>& before) {
  const auto now = snapshot(file);
  // A file that can no longer be read counts as changed, so a restore is not reported as exact
  // without proof.
  if (!now) return false;
  return *now == before;
}

struct Begun {
  SelftestRun run;
  std::string command;
};

// Runs on the blocking pool and touches no slot. The snapshots come before the folder is made, so
// an unreadable configuration file ends the begin with nothing left on disk.
platform::Result<Begun> prepare(const SelftestHost& host, std::string agent) {
  using R = platform::Result<Begun>;
  Begun begun;
  SelftestRun& run = begun.run;
  const AgentKind kind = agent_kind::parse(agent);
  run.agent_key = hook_word(agent);
  // An agent of no known kind still gets a test, but with no config_path; selftest_restore later
  // refuses such a run.
  if (kind != AgentKind::other) {
    if (auto path = profile::config_path(kind)) {
      run.config_path = *path;
      auto before = snapshot(*path);
      if (!before) return R(std::unexpect, before.error());
      run.config_before = *before;
      run.plugin_path = profile::cline_plugin_dir(*path);
      if (run.plugin_path) {
        auto plugin = snapshot(*run.plugin_path);
        if (!plugin) return R(std::unexpect, plugin.error());
        run.plugin_before = *plugin;
      }
    }
  }
  const fs::path temp = host.options.temp_folder.empty() ? fs::path(platform::temp_dir()) : host.options.temp_folder;
  // The agent word and the time make the name, as in "tamboa-selftest-claude-1700000000000". Each
  // later command finds the folder through run.folder, and the report files take their name from
  // it.
  run.folder = temp / ("tamboa-selftest-" + folder_word(agent) + "-" + std::to_string(platform::unix_milliseconds()));
  std::error_code ec;
  // Makes only the parent. An existing parent is no error here, while the mkdir below fails with
  // EEXIST if the test folder itself is already there.
  fs::create_directories(temp, ec);
  if (ec) return R(std::unexpect, ec.message());
  // The temporary folder is shared and the name can be guessed: the test
  // folder is made here, for this user alone, or not at all.
  if (::mkdir(run.folder.c_str(), 0700) != 0) return R(std::unexpect, std::strerror(errno));
  auto command = probe_command(run.folder);
  if (!command) {
    // The folder exists by now but no run will own it, so it is removed before the error goes
    // back.
    fs::remove_all(run.folder, ec);
    return R(std::unexpect, command.error());
  }
  begun.command = *command;
  // Moved last, because the kind, the hook word and the folder name above are all worked out from
  // it.
  run.agent = std::move(agent);
  return R(std::move(begun));
}

runtime::Task<Answer> selftest_begin(SelftestHost& host, AgentArgs args, const Request& request) {
  std::uint64_t baseline = 0;
  {
    // The highest sequence number before the test marks where it starts: with hooks 4, 7 and 5 the
    // baseline is 7, and step_texts counts only hooks from 8 on. It is read before the page gets
    // the command, so a hook the command causes cannot fall under it.
    auto copying = hooks_now(host);
    const auto hooks = co_await std::move(copying);
    for (const auto& hook : hooks) baseline = std::max(baseline, hook.arrival.sequence);
  }
  const SelftestHost* h = &host;
  auto preparing = pooled(host, [h, agent = args.agent] { return prepare(*h, agent); });
  auto prepared = co_await std::move(preparing);
  if (!prepared) co_return ipc::failure(i18n::tr("err.background"));
  if (!*prepared) co_return ipc::failure(prepared->error());
  // The outer optional and the inner Result were both checked above, hence the two stars.
  Begun begun = std::move(**prepared);
  begun.run.baseline_seq = baseline;
  begun.run.window = request.window;
  // Copied because begun.run is moved into the slot before the reply is built; begun.command is
  // not part of the run and stays usable.
  const std::string agent = begun.run.agent;
  {
    auto slot = co_await host.run.lock();
    // An earlier run's folder stays on disk.
    *slot = std::move(begun.run);
  }
  Json reply = Json::object();
  reply["instruction"] = "In " + agent + ", ask it to run only this command. It writes one file inside the test folder. " +
                         begun.command;
  reply["command"] = begun.command;
  reply["agent"] = agent;
  co_return json_answer(reply);
}

Json steps_json(const StepList& list) {
  Json steps = Json::array();
  for (const auto& s : list.steps) {
    Json step = Json::object();
    step["id"] = s.id;
    step["status"] = std::string(status_word(s.status));
    step["detail"] = s.detail;
    // The key is written for every step, as null when there is no time, so the page sees one shape
    // throughout.
    step["ms"] = s.ms ? Json(*s.ms) : Json(nullptr);
    steps.push_back(std::move(step));
  }
  Json reply = Json::object();
  reply["steps"] = std::move(steps);
  reply["repair"] = list.repair;
  return reply;
}

// The hooks are fetched before the run slot is locked, which keeps the bridge lock from being
// taken inside it. Polling is not a pure read: step_texts also updates the run's version, card
// delay, early-probe flag and log.
runtime::Task<Answer> selftest_poll(SelftestHost& host, NoArgs) {
  auto copying = hooks_now(host);
  const auto hooks = co_await std::move(copying);
  auto slot = co_await host.run.lock();
  if (!*slot) co_return test_first();
  SelftestRun* run = &**slot;
  // The job borrows run and hooks. Both outlive it, since this coroutine stays suspended with the
  // slot locked until the job is done.
  auto grading = pooled(host, [run, &hooks] { return step_texts(*run, hooks); });
  auto graded = co_await std::move(grading);
  if (!graded) co_return ipc::failure(i18n::tr("err.background"));
  co_return json_answer(steps_json(*graded));
}

runtime::Task<Answer> selftest_mark(SelftestHost& host, MarkArgs args) {
  auto slot = co_await host.run.lock();
  if (!*slot) co_return test_first();
  SelftestRun& run = **slot;
  if (args.field == "question") {
    // Two flags give three states: neither set means not answered yet. Both are written so that a
    // changed answer cannot leave both set.
    run.question_ok = args.value;
    run.question_failed = !args.value;
  } else if (args.field == "failsafe") {
    run.failsafe = args.value;
  } else if (args.field == "display") {
    run.display = args.value;
  } else if (args.field == "deny") {
    // The next run of the command must find no file, whatever the value.
    const fs::path folder = run.folder;
    // The probe goes before the flag is set. The file that Approve left would otherwise make
    // step_texts grade the deny step as failed at once. The slot stays locked, so no poll sees the
    // state in between.
    auto removing = pooled(host, [folder] {
      remove_probe(folder);
      return true;
    });
    co_await std::move(removing);
    run.deny_armed = args.value;
  } else if (args.field == "jump") {
    run.jump = args.value;
  } else {
    // An unknown field name changes nothing in the run.
    co_return ipc::failure(i18n::tr("err.step"));
  }
  co_return ipc::success();
}

// Raises the paused flag before it turns the page flag off. In the other order, a signal from the
// page could switch the page back on between the two steps. It works without a test in progress as
// well; then only the bridge is affected.
runtime::Task<Answer> selftest_pause(SelftestHost& host, NoArgs) {
  host.paused.exchange(true);
  auto bridge_slot = co_await host.running_bridge.lock();
  if (*bridge_slot) {
    // The page counts as gone: every waiting hook falls back at once.
    auto telling = server::set_page_alive(*(*bridge_slot)->bridge, false);
    co_await std::move(telling);
  }
  auto run_slot = co_await host.run.lock();
  if (*run_slot) {
    const fs::path folder = (*run_slot)->folder;
    // Clears the probe of an earlier step, so that a file seen after the pause is not the one
    // Approve made. The earlier failsafe mark is dropped too, and the page has to answer afresh.
    auto removing = pooled(host, [folder] {
      remove_probe(folder);
      return true;
    });
    co_await std::move(removing);
    (*run_slot)->paused = true;
    (*run_slot)->failsafe.reset();
  }
  co_return ipc::success();
}

// The paused flag falls first, then the bridge is told, and only if the page has reported ready; a
// page that has not is left marked as gone. The run's own paused mark stays, since the failsafe
// step is still graded by it.
runtime::Task<Answer> selftest_resume(SelftestHost& host, NoArgs) {
  host.paused.exchange(false);
  if (page_ready(host)) {
    auto telling = tell_page_alive(host, true);
    co_await std::move(telling);
  }
  co_return ipc::success();
}

// Also ends a pause, and succeeds when no test is in progress. The inner block releases the run
// slot before tell_page_alive locks the bridge slot, which keeps the lock order.
runtime::Task<Answer> selftest_finish(SelftestHost& host, NoArgs) {
  host.paused.exchange(false);
  {
    auto slot = co_await host.run.lock();
    if (*slot) {
      // A copy, because the reset on the next line destroys the run that owns the path.
      const fs::path folder = (*slot)->folder;
      slot->reset();
      auto removing = pooled(host, [folder] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return true;
      });
      co_await std::move(removing);
    }
  }
  if (page_ready(host)) {
    auto telling = tell_page_alive(host, true);
    co_await std::move(telling);
  }
  co_return ipc::success();
}

// Needs config_path to be set; selftest_restore checks that first. True means the files hold the
// bytes from the begin again, or are absent again if they were absent then. False means the
// restore ran but something differs, which is not an error.
platform::Result<bool> restore_blocking(const SelftestRun& run) {
  const auto config = diag::config_dir();
  if (!config) return platform::Result<bool>(std::unexpect, i18n::tr("err.folder"));
  // The agent's real files: the test-folder guard is off here.
  const auto restored = profile::restore(*run.config_path, false, profile::ProfilePlace{*config});
  if (!restored) return platform::Result<bool>(std::unexpect, profile::error_text(restored.error()));
  const bool config_ok = unchanged(*run.config_path, run.config_before);
  const bool plugin_ok = !run.plugin_path || unchanged(*run.plugin_path, run.plugin_before);
  return platform::Result<bool>(config_ok && plugin_ok);
}

runtime::Task<Answer> selftest_restore(SelftestHost& host, NoArgs, const Request& request) {
  auto slot = co_await host.run.lock();
  if (!*slot) co_return test_first();
  // It writes the agent's real configuration: only the page that began
  // this test may ask for it, and never a Dorvel window's.
  const auto& dorvels = app_config::window_label::dorvel_windows;
  const bool dorvel = std::find(dorvels.begin(), dorvels.end(), request.window) != dorvels.end();
  if (dorvel || request.window != (*slot)->window) co_return ipc::failure(i18n::tr("err.choice"));
  if (!(*slot)->config_path) co_return ipc::failure(i18n::tr("err.restore"));
  const SelftestRun* run = &**slot;
  auto restoring = pooled(host, [run] { return restore_blocking(*run); });
  auto restored = co_await std::move(restoring);
  if (!restored) co_return ipc::failure(i18n::tr("err.background"));
  if (!*restored) co_return ipc::failure(restored->error());
  // Carries the comparison's result, so a successful answer can still hold false.
  co_return ipc::success(**restored);
}

std::string display_line(const std::optional<bool>& display) {
  if (!display) return i18n::tr("selftest.displayWait");
  return i18n::tr(*display ? "selftest.displayPass" : "selftest.displayFail");
}

// The two files, the Markdown one first; the first failure's text.
platform::Failure write_report(const SelftestRun& run, const ReportTexts& texts) {
  const auto config = diag::config_dir();
  if (!config) return i18n::tr("err.folder");
  const fs::path folder = *config / "selftest";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.message();
  // Both files share this name and differ only in their ending. If the JSON file fails, the
  // Markdown file already written stays.
  const std::string name = report_name(run.folder);
  platform::ReplaceOptions options;
  options.new_file_mode = 0600;
  if (auto error = platform::replace_file((folder / (name + ".md")).string(), texts.markdown, options)) {
    return error.message();
  }
  if (auto error = platform::replace_file((folder / (name + ".json")).string(), texts.json, options)) {
    return error.message();
  }
  return std::nullopt;
}

struct Reported {
  platform::Failure error;
  std::string markdown;
};

// Grades the run again instead of reusing the last poll, writes both files, and answers with the
// Markdown text. The Display section is added only to the answer; the files on disk do not have
// it.
runtime::Task<Answer> selftest_report(SelftestHost& host, NoArgs) {
  auto copying = hooks_now(host);
  const auto hooks = co_await std::move(copying);
  auto slot = co_await host.run.lock();
  if (!*slot) co_return test_first();
  SelftestRun* run = &**slot;
  const SelftestHost* h = &host;
  auto reporting = pooled(host, [h, run, &hooks] {
    // Must come before the header and the log are read, because it brings run->version and
    // run->log up to date.
    const StepList list = step_texts(*run, hooks);
    const ReportHeader header{run->agent, run->version, os_name(h->options.os_release), std::string(app::program_version)};
    const ReportTexts texts = report_markdown(header, list.steps, run->log, report_privacy(run->folder));
    return Reported{write_report(*run, texts), texts.markdown};
  });
  auto reported = co_await std::move(reporting);
  if (!reported) co_return ipc::failure(i18n::tr("err.background"));
  if (reported->error) co_return ipc::failure(*reported->error);
  co_return ipc::success(reported->markdown + "\n\n## Display\n\n" + display_line(run->display) + "\n");
}

constexpr ipc::Command<SelftestHost> rows[] = {
    ipc::command<&selftest_begin>("selftest_begin"),   ipc::command<&selftest_poll>("selftest_poll"),
    ipc::command<&selftest_mark>("selftest_mark"),     ipc::command<&selftest_pause>("selftest_pause"),
    ipc::command<&selftest_resume>("selftest_resume"), ipc::command<&selftest_restore>("selftest_restore"),
    ipc::command<&selftest_finish>("selftest_finish"), ipc::command<&selftest_report>("selftest_report"),
};

}  // namespace

// The span points at the constexpr table, which lives as long as the program.
std::span<const ipc::Command<SelftestHost>> selftest_commands() { return rows; }

// Works byte by byte, so the bytes of a non-ASCII letter are dropped one after another.
// "Claude_Code 2" becomes "claude-code2". No "/" or "." can get through, so the word cannot lead
// out of the temporary folder.
std::string folder_word(std::string_view agent) {
  std::string word;
  for (const char c : agent) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word += c;
    } else if (c >= 'A' && c <= 'Z') {
      word += static_cast<char>(c - 'A' + 'a');
    } else if (c == '-' || c == '_') {
      word += '-';
    }
  }
  return word.empty() ? "agent" : word;
}

// step_texts compares this word with each hook's agent for equality, so it has to be spelled as
// the bridge spells it.
std::string hook_word(std::string_view agent) {
  const AgentKind kind = agent_kind::parse(agent);
  return kind == AgentKind::other ? "other" : std::string(profile::agent_word(kind));
}

}  // namespace tamboa::selftest
