#include "desktop/native/relay/relay_worker.hpp"

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/relay/cloud_plugin.hpp"
#include "desktop/native/relay/relay_backoff.hpp"
#include "desktop/native/relay/relay_forward.hpp"
#include "desktop/native/relay/relay_origin.hpp"
#include "desktop/native/relay/relay_token.hpp"
#include "platform/runtime/runtime.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace tamboa::relay {
namespace {

void log_line(std::string_view text) { diag::append_log(diag::LogFile::dorvel, text); }

bool keep_going(const RelayState& state) { return !state.stop.load() && state.enabled.load(); }

// True when the loop ended because the relay was switched off.
bool reconnect_loop(RelayRecord& record, const RelayOrigin& origin, const std::string& token, FactChannel& facts) {
  RelayState& state = record.state;
  Backoff backoff;
  while (keep_going(state)) {
    if (!session(state, origin, token, facts, record.session)) backoff.connected();
    state.connected.store(false);
    if (!keep_going(state)) break;
    const unsigned wait = backoff.next();
    for (unsigned step = 0; step < wait && keep_going(state); ++step) {
      std::this_thread::sleep_for(record.backoff_step);
    }
  }
  return true;
}

// Steps up to the loop; true when it ended by the switch.
bool prepare_and_connect(RelayRecord& record, FactChannel& facts) {
  const auto config = record.config_dir ? record.config_dir() : std::nullopt;
  const auto base = record.base_url ? record.base_url() : std::nullopt;
  if (!base) {
    log_line("relay origin missing");
    return false;
  }
  const std::string origin_text(trim_origin(*base));
  const auto token = config ? relay_token(*config, record.use_secret_store) : std::nullopt;
  if (!token) {
    log_line("relay token missing");
    return false;
  }
  // Rewritten at every worker start so it carries the current token,
  // origin and version; a failure only leaves the old archive.
  if (origin_ok(origin_text)) (void)write_cloud_plugin(*config, origin_text, *token, record.version);
  const auto origin = parse_origin(origin_text);
  if (!origin) {
    log_line("relay origin refused");
    return false;
  }
  return reconnect_loop(record, *origin, *token, facts);
}

}  // namespace

void run(RelayRecord& record) {
  RelayState& state = record.state;
  auto facts = std::make_shared<FactChannel>();
  runtime::spawn(record.executor, forward(record, facts));
  const bool by_switch = prepare_and_connect(record, *facts);
  state.connected.store(false);
  // Facts already queued are still forwarded; then the task ends.
  facts->close();
  state.running.store(false);
  // Switched on again after the loop had seen it off: that start found this
  // worker still running, so the relay would stay on with no worker.
  if (by_switch && keep_going(state)) start(record);
}

void start(RelayRecord& record) {
  RelayState& state = record.state;
  if (!state.enabled.load() || state.running.exchange(true)) return;
  state.stop.store(false);
  try {
    std::thread([&record] {
      pthread_setname_np(pthread_self(), "tam-boa-relay");
      run(record);
    }).detach();
  } catch (const std::system_error&) {
    state.running.store(false);
  }
}

}  // namespace tamboa::relay
