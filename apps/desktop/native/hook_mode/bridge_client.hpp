#pragma once
// The hook side of the local bridge: where it listens, the body and the
// exact bytes of the one request a run makes, and the two ways of sending
// it (wait for the user's answer, or only deliver the event).
#include "adapters/agent_vocabulary.hpp"
#include "adapters/command/hook_reply.hpp"
#include "adapters/live/outcome.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::hook_mode {

struct Endpoint {
  std::uint16_t port = 0;
  std::string token;
};

// Time limits and caps of the exchange; the defaults are the production ones.
struct BridgeLimits {
  std::chrono::milliseconds decision_connect{150};
  std::chrono::milliseconds decision_send{2000};
  std::chrono::milliseconds long_read{590'000};   // codex and the claude family
  std::chrono::milliseconds short_read{25'000};   // every other agent
  std::chrono::milliseconds notify_connect{40};
  std::chrono::milliseconds notify_window{40};    // sending and reading together
  std::size_t reply_cap = 8u << 20;
  // The token goes only to a listener of our own user, checked before
  // connecting and again on the connection itself before a byte is sent.
  bool (*listener_is_own)(std::uint16_t port) = nullptr;  // null: the platform check
  bool (*peer_is_own)(int socket) = nullptr;              // null: the platform check
};

// "+8080" reads, " 8080", "-1", "+", "" and 65536 do not.
std::optional<std::uint16_t> parse_port_text(std::string_view text);

// The pair of environment variables, when both are set; the outer nothing
// means "not set", the inner one "set but unusable".
std::optional<std::optional<Endpoint>> endpoint_from_env();
std::optional<Endpoint> endpoint_from_bridge_json(std::string_view bytes);
// The environment pair when set, else bridge.json in `config_dir`.
std::optional<Endpoint> bridge_endpoint(const std::optional<std::string>& config_dir);
std::optional<Endpoint> bridge_endpoint();

nlohmann::json command_body(std::string_view agent_text, const nlohmann::json& payload);
std::string request_bytes(const Endpoint& endpoint, std::string_view body);

struct BridgeReply {
  std::string stdout_text;
  std::string stderr_text;
  std::int32_t exit_code = 0;
  std::string result = std::string(live::outcome_word(live::Outcome::none));
};

// The reply body after the first blank line, read as the bridge's reply
// object; the status line and headers are not looked at.
std::optional<BridgeReply> parse_bridge_reply(std::string_view bytes);

// Decision road exchange: connect, send, read until the bridge closes.
// Nothing on any failure, a read past `limits.reply_cap` included.
std::optional<std::string> exchange(const Endpoint& endpoint, std::string_view request,
                                    std::chrono::milliseconds read_limit, const BridgeLimits& limits);

// Notification road: true when the whole request was sent in time.
bool deliver(const Endpoint& endpoint, std::string_view request, const BridgeLimits& limits);

std::chrono::milliseconds read_limit(CommandAgent agent, const BridgeLimits& limits);

struct AskResult {
  HookReply reply;
  std::string outcome;
  bool reached = false;
  std::uint64_t hold_ms = 0;
};

// Decision road: the bridge's reply, or the fail-closed reply with
// "app-closed" on any failure.
AskResult ask_bridge(CommandAgent agent, const nlohmann::json& body, const nlohmann::json& payload,
                     std::chrono::steady_clock::time_point request_start,
                     const std::optional<Endpoint>& endpoint, const BridgeLimits& limits = {});

// Notification road: whether the event was delivered.
bool notify_bridge(const nlohmann::json& body, const std::optional<Endpoint>& endpoint,
                   const BridgeLimits& limits = {});

}  // namespace tamboa::hook_mode
