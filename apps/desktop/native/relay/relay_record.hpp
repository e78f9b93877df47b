#pragma once
// The relay's record: its shared state and what the worker, the forwarding
// task and the relay commands reach the rest of the program through. Made
// once by the application run and never freed (a worker thread may still
// hold it at exit); tests make their own.
#include "bridge/server/bridge_start.hpp"
#include "desktop/native/relay/relay_session.hpp"
#include "desktop/native/relay/relay_state.hpp"
#include "platform/runtime/slot.hpp"
#include "platform/runtime/task.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tamboa::relay {

struct RelayRecord {
  RelayState state;
  runtime::Executor executor;  // the forwarding task and relay_status
  runtime::Executor blocking;  // the commands' file work
  // Empty until the bridge runs; none: every fact is dropped.
  runtime::Slot<std::optional<server::BridgeHandle>>* running_bridge = nullptr;
  std::function<std::optional<std::filesystem::path>()> config_dir;
  // The account service's base URL (account::base_url); none: no origin.
  std::function<std::optional<std::string>()> base_url;
  // The built-in endpoint as account::validate_base_url accepts it.
  std::function<std::optional<std::string>()> fallback_url;
  // The host shown when no URL gives one.
  std::string built_in_host;
  std::string version;  // the program version the cloud plugin carries
  bool use_secret_store = true;
  SessionOptions session;  // tests: their peer's authority and shorter limits
  std::chrono::milliseconds backoff_step{1000};
  // Shows the cloud plugin archive in the file manager; false when nothing
  // could be started.
  std::function<bool(const std::filesystem::path&)> reveal;
};

}  // namespace tamboa::relay
