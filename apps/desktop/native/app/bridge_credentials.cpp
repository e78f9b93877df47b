/*
 * Settles bridge.json in two stages: before the bridge binds, load_bridge_credentials reads the
 * record or writes a new one; once it has bound another port, record_bound_port saves that port.
 * Between the stages the file itself carries the state, so the save reads it again and writes the
 * whole record back. Troubles the user should hear of go into the caller's StartupNotice, while
 * errors that stop the start are returned.
 */
#include "desktop/native/app/bridge_credentials.hpp"

#include "platform/text.hpp"
#include "bridge/config/secure_file.hpp"
#include "bridge/diag/log_writer.hpp"
#include "platform/files.hpp"

#include <string>
#include <system_error>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;

// Why an existing file is not used; only this word is logged, never the
// parser's message, which may quote the file's bytes (the token).
enum class Damage : std::uint8_t { unreadable, not_utf8, not_a_record, bad_token };
// Indexed by the numeric value of Damage, so the words must stay in the enum's order.
constexpr std::string_view damage_words[] = {"unreadable", "not-utf8", "not-a-record", "bad-token"};

fs::path bridge_path(const fs::path& config) { return config / config::stored_bridge_file; }

// Looks at the entry itself without following a link, so a dangling link counts as present and is
// handled as a damaged file, not as a missing one.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

config::Result<LoadedCredentials> fail(config::Error error) { return std::unexpected(std::move(error)); }

config::Result<LoadedCredentials> create(const fs::path& config, CredentialsSource source) {
  // Port 0 lets the first bind take a free port, and record_bound_port later reads it as a first
  // run.
  config::StoredBridge stored{0, config::new_token()};
  if (auto error = config::write_file(bridge_path(config), config::stored_bridge_json(stored))) {
    return fail(std::move(*error));
  }
  return LoadedCredentials{std::move(stored), source};
}

// The record in the file, or why it cannot be used.
struct Read {
  std::optional<config::StoredBridge> stored;
  // Means something only while stored is empty; the successful return fills it with a placeholder.
  Damage damage = Damage::unreadable;
};

Read read_existing(const fs::path& path) {
  auto bytes = config::read_bridge_file(path);
  if (!bytes) return {std::nullopt, Damage::unreadable};
  if (text::valid_utf8(*bytes) != *bytes) return {std::nullopt, Damage::not_utf8};
  auto parsed = config::parse_stored_bridge(*bytes);
  if (!parsed) return {std::nullopt, Damage::not_a_record};
  if (!config::is_valid_token(parsed->token)) return {std::nullopt, Damage::bad_token};
  return {std::move(*parsed), Damage::unreadable};
}

}  // namespace

config::Result<LoadedCredentials> load_bridge_credentials(const fs::path& config) {
  if (auto ec = platform::create_private_dirs(config.string())) {
    return fail({"cannot create " + config.string(), ec});
  }
  const fs::path path = bridge_path(config);
  if (!path_exists(path)) return create(config, CredentialsSource::created);
  auto read = read_existing(path);
  if (read.stored) return LoadedCredentials{std::move(*read.stored), CredentialsSource::existing};
  // The move comes before the new write, so the damaged bytes are kept; when it fails, nothing is
  // written over them.
  const auto moved = platform::move_aside(path.string());
  if (!moved) return fail({"cannot move aside " + path.string(), {}});
  diag::append_log(diag::LogFile::dorvel, "bridge-credentials moved-aside to=" + fs::path(*moved).filename().string() +
                                     " reason=" + std::string(damage_words[static_cast<std::size_t>(read.damage)]));
  return create(config, CredentialsSource::replaced);
}

void lock_bridge_file(const fs::path& config, StartupNotice& notice) {
  if (config::restrict_to_user(bridge_path(config))) raise_notice(notice, NoticeKey::lock_settings);
}

config::Status save_bound_port(const fs::path& config, std::uint16_t port) {
  const fs::path path = bridge_path(config);
  // The file on disk is the source, not the record start-up holds.
  auto bytes = config::read_bridge_file(path);
  if (!bytes) return bytes.error();
  auto stored = config::parse_stored_bridge(*bytes);
  if (!stored) return stored.error();
  stored->port = port;
  return config::write_file(path, config::stored_bridge_json(*stored));
}

config::Status record_bound_port(const fs::path& config, std::uint16_t stored_port, std::uint16_t bound_port,
                                 StartupNotice& notice, const EndpointCheck& endpoint_ok) {
  // A failed save returns before the notice is touched or the endpoint checked, so endpoint_ok
  // runs with the new port already in the file.
  if (auto error = save_bound_port(config, bound_port)) return error;
  lock_bridge_file(config, notice);
  // A first run (port 0) has no agents that knew the old port.
  if (stored_port != 0 && !endpoint_ok()) raise_notice(notice, NoticeKey::new_port);
  return std::nullopt;
}

}  // namespace tamboa::app
