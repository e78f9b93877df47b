/*
 * Answers the settings page's relay requests from one shared record. Status is built directly from
 * the record's atomics and URL callbacks, while switching the relay and showing the plugin archive
 * do file work, so both run as jobs on the record's blocking executor and the coroutine awaits
 * them. Each job's result comes back wrapped: an empty outer optional means the job gave no
 * result, and the inner value tells how the work went. Switching on has a fixed order: the file is
 * written, the flags change, and then the worker is started.
 */
#include "desktop/native/relay/relay_commands.hpp"

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/relay/cloud_plugin.hpp"
#include "desktop/native/relay/relay_origin.hpp"
#include "desktop/native/relay/relay_token.hpp"
#include "desktop/native/relay/relay_worker.hpp"
#include "platform/files.hpp"
#include "platform/json_text.hpp"
#include "platform/runtime/blocking_job.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text.hpp"

#include <exception>

namespace tamboa::relay {

std::string switch_file_text(bool enabled) {
  return std::string("{\n  \"enabled\": ") + (enabled ? "true" : "false") + "\n}\n";
}

// The host comes from the first source that yields one: the base URL, the fallback URL, then
// built_in_host. A base URL that is set but names localhost gives no host in relay_host, so the
// fallback is still tried.
std::string status_json(const RelayRecord& record) {
  const std::uint64_t last = record.state.last_event_at.load();
  const bool enabled = record.state.enabled.load();
  const bool connected = record.state.connected.load();
  std::optional<std::string> host;
  if (const auto base = record.base_url ? record.base_url() : std::nullopt) host = relay_host(*base);
  if (!host) {
    if (const auto fallback = record.fallback_url ? record.fallback_url() : std::nullopt) host = relay_host(*fallback);
  }
  json_text::ObjectWriter w;
  w.boolean("enabled", enabled);
  w.boolean("connected", connected);
  // Zero means no dated event has been seen, since the session stores only nonzero times; null
  // keeps the page from showing it as a date in 1970.
  if (last == 0) {
    w.null("lastEventAt");
  } else {
    w.number("lastEventAt", static_cast<long long>(last));
  }
  w.str("host", host.value_or(record.built_in_host));
  return w.finish();
}

namespace {

using ipc::Answer;
using ipc::NoArgs;

struct SetEnabledArgs {
  bool enabled = false;
  static constexpr auto fields = std::tuple{ipc::field("enabled", &SetEnabledArgs::enabled)};
};

Answer background_stopped() { return ipc::failure(i18n::tr("err.background")); }

runtime::Task<Answer> relay_status(RelayRecord& record, NoArgs) {
  co_return ipc::success_text(status_json(record));
}

// False when relay.json could not be written; the state is then untouched.
bool switch_relay(RelayRecord& record, bool enabled) {
  const auto config = record.config_dir ? record.config_dir() : std::nullopt;
  if (!config) return false;
  // Both file helpers return something truthy on failure, so a true result here means giving up.
  if (platform::create_private_dirs(config->string())) return false;
  if (platform::write_private_file((*config / "relay.json").string(), switch_file_text(enabled))) return false;
  RelayState& state = record.state;
  // The flags change only after the file is written, so a failed write leaves the running relay as
  // it was. When switching off, both flags are set before the socket is closed, and the frame loop
  // ends on either of them.
  state.enabled.store(enabled);
  if (enabled) {
    state.stop.store(false);
  } else {
    state.stop.store(true);
    state.connected.store(false);
    // A session blocked in a read fails at once.
    close_socket(state);
  }
  return true;
}

runtime::Task<Answer> relay_set_enabled(RelayRecord& record, SetEnabledArgs args) {
  // The switch is copied into the job, but the record is held by reference and must outlive it.
  auto body = [&record, enabled = args.enabled] { return switch_relay(record, enabled); };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto written = co_await std::move(job);
  if (!written) co_return background_stopped();
  if (!*written) co_return ipc::failure(i18n::tr("err.setupSave"));
  // By now switch_relay has cleared stop, which would otherwise make a new session skip its frame
  // loop.
  if (args.enabled) start(record);
  co_return ipc::success();
}

// The refusal's text key, or none when the archive was shown.
std::optional<std::string_view> reveal_plugin(RelayRecord& record) {
  const auto config = record.config_dir ? record.config_dir() : std::nullopt;
  const auto base = record.base_url ? record.base_url() : std::nullopt;
  if (!config || !base) return "err.notReady";
  const std::string origin(text::trim(*base));
  const auto archive = cloud_plugin_path(*config);
  // With an error code the check does not throw; a check that fails reads as absent and leads to
  // writing the archive.
  std::error_code ec;
  // An existing archive is shown as it is, even when older than the token.
  if (!std::filesystem::exists(archive, ec)) {
    const auto token = relay_token(*config, record.use_secret_store);
    if (!token) return "err.setupSave";
    if (!write_cloud_plugin(*config, origin, *token, record.version)) return "err.setupSave";
  }
  if (record.reveal) (void)record.reveal(archive);
  return std::nullopt;
}

runtime::Task<Answer> cloud_plugin_reveal(RelayRecord& record, NoArgs) {
  auto body = [&record] { return reveal_plugin(record); };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto refusal = co_await std::move(job);
  if (!refusal) co_return background_stopped();
  // The inner optional holds a refusal, so here empty is success; hence the two dereferences to
  // reach the text key.
  if (*refusal) co_return ipc::failure(i18n::tr(**refusal));
  co_return ipc::success();
}

constexpr ipc::Command<RelayRecord> rows[] = {
    ipc::command<&relay_status>("relay_status"),
    ipc::command<&relay_set_enabled>("relay_set_enabled"),
    ipc::command<&cloud_plugin_reveal>("cloud_plugin_reveal"),
};

}  // namespace

// The span views a constant array with static storage, so callers may keep it.
std::span<const ipc::Command<RelayRecord>> relay_commands() { return rows; }

}  // namespace tamboa::relay
