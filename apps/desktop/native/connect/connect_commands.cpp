/*
 * Answers the pages' calls about agent connections. A table binds command names to handlers; where
 * a command needs it, the handler first checks the calling window or the bridge, then hands the
 * blocking work to on_pool, which turns the resulting body into an answer. The handlers share one
 * Connection: its slots are read under their lock, and several pool bodies hold a plain pointer to
 * it, so it has to outlive the running commands.
 */
#include "desktop/native/connect/connect_commands.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "adapters/capabilities/capability.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/connect/catalogue.hpp"
#include "desktop/native/connect/claude_connect.hpp"
#include "desktop/native/connect/test_profile.hpp"
#include "desktop/native/connect/user_hooks.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "platform/json_text.hpp"
#include "platform/process_names.hpp"
#include "platform/clock.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::connect {
namespace {

using ipc::Answer;
using ipc::field;
using ipc::NoArgs;
using ipc::Request;

// In these argument records, fields pairs the name used in the page's call with the member that
// receives the value, so a renamed member must keep its string.
struct AgentArgs {
  std::string agent;
  static constexpr auto fields = std::tuple{field("agent", &AgentArgs::agent)};
};

struct AgentHashArgs {
  std::string agent;
  std::string diffHash;
  static constexpr auto fields = std::tuple{field("agent", &AgentHashArgs::agent),
                                            field("diffHash", &AgentHashArgs::diffHash)};
};

struct HashArgs {
  std::string diffHash;
  static constexpr auto fields = std::tuple{field("diffHash", &HashArgs::diffHash)};
};

// A refusal the pages recognise in every language by its key.
Answer keyed_refusal(std::string_view key, std::string message) {
  nlohmann::json refusal = nlohmann::json::object();
  refusal["key"] = std::string(key);
  refusal["message"] = std::move(message);
  return Answer{false, std::move(refusal), std::nullopt};
}

// A success body is already JSON text and is passed on as it is. The changed-preview marker is
// tested before the general failure, because otherwise the page would be shown the bare marker
// instead of a refusal with a key and a translated message.
Answer answer_of(const BodyResult& result) {
  if (result) return ipc::success_text(*result);
  if (result.error() == preview_changed) return keyed_refusal(preview_changed, i18n::tr("err.save"));
  return ipc::failure(result.error());
}

// The body on the blocking pool; a body that ends abnormally answers the
// "background task stopped" text.
template <class F>
runtime::Task<Answer> on_pool(const Connection& connection, F body) {
  // Stays empty until the pool hands back a body, so an empty value after the try block means the
  // body threw. A body that merely failed still fills it, with an error inside, and goes through
  // answer_of.
  std::optional<BodyResult> result;
  try {
    auto job = runtime::run_blocking(connection.blocking, std::move(body));
    result = co_await std::move(job);
  } catch (const std::exception&) {
    result.reset();
  }
  if (!result) co_return ipc::failure(i18n::tr("err.background"));
  co_return answer_of(*result);
}

Answer not_ready() { return keyed_refusal("err.notReady", i18n::tr("err.notReady")); }

// A stored port of 0 means the bridge is not ready. The lock is held just for this one read and
// released when the coroutine ends, before the caller starts its file work.
runtime::Task<bool> bridge_ready(Connection& connection) {
  auto held = co_await connection.credentials.lock();
  co_return held->port != 0;
}

Answer window_refused() { return ipc::failure(i18n::tr("err.choice")); }

runtime::Task<Answer> bridge_notice(Connection& connection, NoArgs) {
  std::optional<std::string> notice;
  {
    // The inner scope ends the lock as soon as the text is copied, so the answer is built without
    // holding the slot. With no notice stored the page gets a success without a value.
    auto held = co_await connection.bridge_notice.lock();
    notice = *held;
  }
  co_return notice ? ipc::success(*notice) : ipc::success();
}

runtime::Task<Answer> claude_preview(Connection& connection, NoArgs) {
  // Asked before the pool is used: with no bridge running there is no preview, and the page gets
  // the err.notReady key.
  auto asking = bridge_ready(connection);
  if (!co_await std::move(asking)) co_return not_ready();
  const Connection* c = &connection;
  auto pooled = on_pool(connection, [c] { return claude_preview_blocking(c->options); });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> claude_apply(Connection& connection, HashArgs args, const Request& request) {
  // The window is tested before the bridge, so a refused window gets the same answer whether or
  // not the bridge is ready.
  if (is_dorvel_window(request.window)) co_return window_refused();
  auto asking = bridge_ready(connection);
  if (!co_await std::move(asking)) co_return not_ready();
  const Connection* c = &connection;
  // The hash moves into the lambda because the blocking function takes a view of it; the text has
  // to live as long as the body runs on the pool.
  auto pooled = on_pool(connection, [c, hash = std::move(args.diffHash)] { return claude_apply_blocking(*c, hash); });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> profile_preview(Connection& connection, AgentArgs args, const Request& request) {
  // The test folder's three commands check the window and nothing else; they do not ask for a
  // ready bridge.
  if (!may_use_test_profile(request.window)) co_return window_refused();
  auto pooled = on_pool(connection, [agent = std::move(args.agent)] { return profile_preview_blocking(agent); });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> profile_apply(Connection& connection, AgentHashArgs args, const Request& request) {
  if (!may_use_test_profile(request.window)) co_return window_refused();
  const Connection* c = &connection;
  // Both strings move into the body, which then owns them on the pool thread; the options are read
  // through the pointer.
  auto pooled = on_pool(connection, [c, args = std::move(args)] {
    return profile_apply_blocking(args.agent, args.diffHash, c->options);
  });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> profile_restore(Connection& connection, AgentArgs args, const Request& request) {
  if (!may_use_test_profile(request.window)) co_return window_refused();
  auto pooled = on_pool(connection, [agent = std::move(args.agent)] { return profile_restore_blocking(agent); });
  co_return co_await std::move(pooled);
}

// Takes no Request and so refuses no window, unlike the apply and restore of the same hooks below.
runtime::Task<Answer> user_hook_preview(Connection& connection, AgentArgs args) {
  const Connection* c = &connection;
  auto pooled = on_pool(connection,
                        [c, agent = std::move(args.agent)] { return user_hook_preview_blocking(agent, c->options); });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> user_hook_apply(Connection& connection, AgentHashArgs args, const Request& request) {
  if (is_dorvel_window(request.window)) co_return window_refused();
  const Connection* c = &connection;
  // Copied before args moves into the lambda; the name is needed again for the restart rows, when
  // args.agent no longer holds it.
  const std::string agent = args.agent;
  auto applying = on_pool(connection, [c, args = std::move(args)] {
    return user_hook_apply_blocking(*c, args.agent, args.diffHash);
  });
  Answer answer = co_await std::move(applying);
  // A failed apply ends here, as does an agent with an empty resume command, for which no restart
  // row is made.
  if (!answer.ok || resume_command(agent).empty()) co_return answer;
  // Running processes of the agent still hold the old hooks: each gets a
  // row that offers its restart.
  const std::uint64_t now = platform::unix_milliseconds();
  // Taken after the apply has succeeded, and on the pool like the file work, so that the command's
  // own thread is not held up by listing processes.
  auto snapshot = runtime::run_blocking(connection.blocking, [] { return platform::running_processes(); });
  const auto processes = co_await std::move(snapshot);
  auto posting = post_restart_rows(connection, restart_rows(agent, processes, now));
  co_await std::move(posting);
  // The page gets the answer of the apply itself; the restart rows do not change it.
  co_return answer;
}

runtime::Task<Answer> user_hook_restore(Connection& connection, AgentArgs args, const Request& request) {
  if (is_dorvel_window(request.window)) co_return window_refused();
  auto pooled = on_pool(connection, [agent = std::move(args.agent)] { return user_hook_restore_blocking(agent); });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> connect_catalog(Connection& connection, NoArgs) {
  const Connection* c = &connection;
  // The list functions return plain values, so their JSON is wrapped as a successful BodyResult to
  // fit on_pool.
  auto pooled =
      on_pool(connection, [c] { return BodyResult(catalog_json(connect_catalog_blocking(c->options.detect))); });
  co_return co_await std::move(pooled);
}

runtime::Task<Answer> agents_overview(Connection& connection, NoArgs) {
  const Connection* c = &connection;
  auto pooled =
      on_pool(connection, [c] { return BodyResult(overview_json(agents_overview_blocking(c->options.detect))); });
  co_return co_await std::move(pooled);
}

// Answers at once, without the pool and without reading the Connection.
Answer agent_capabilities(Connection&, const NoArgs&) { return ipc::success_text(capability_list_json()); }

constexpr ipc::Command<Connection> connect_rows[] = {
    ipc::command<&bridge_notice>("bridge_notice"),
    ipc::command<&claude_preview>("claude_preview"),
    ipc::command<&claude_apply>("claude_apply"),
    ipc::command<&profile_preview>("profile_preview"),
    ipc::command<&profile_apply>("profile_apply"),
    ipc::command<&profile_restore>("profile_restore"),
    ipc::command<&user_hook_preview>("user_hook_preview"),
    ipc::command<&user_hook_apply>("user_hook_apply"),
    ipc::command<&user_hook_restore>("user_hook_restore"),
    ipc::command<&connect_catalog>("connect_catalog"),
    ipc::command<&agents_overview>("agents_overview"),
    ipc::command<&agent_capabilities>("agent_capabilities"),
};

}  // namespace

// The span views a constexpr table at namespace scope, so it stays valid for the whole run of the
// program.
std::span<const ipc::Command<Connection>> connect_commands() { return connect_rows; }

bool may_use_test_profile(std::string_view window) { return window == app_config::window_label::settings; }

// Compares whole labels, so a window whose label merely begins like a listed one is not matched.
bool is_dorvel_window(std::string_view window) {
  const auto& labels = app_config::window_label::dorvel_windows;
  return std::find(labels.begin(), labels.end(), window) != labels.end();
}

std::string capability_list_json() { return capabilities::catalogue_json(); }

}  // namespace tamboa::connect
