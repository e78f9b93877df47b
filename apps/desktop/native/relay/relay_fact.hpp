#pragma once
// One relayed fact about an agent session that runs elsewhere, as the
// relay service sends it: one JSON object per websocket text message.
// Its texts are data only: shown as text, never used as a path, a command
// or a place to jump to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::relay {

// Field order is the order the forwarding side reads them in.
struct RelayFact {
  std::string agent{};    // 1 to 32 of A-Z a-z 0-9 - _
  std::string event{};    // 1 to 64 bytes
  std::string tool{};     // at most 64 characters; "" when none
  std::string sid{};      // A-Z a-z 0-9 - _ only, at most 64; "" when none
  std::string project{};  // last part of the remote folder, at most 64 characters
  std::uint64_t at = 0;   // remote Unix milliseconds; 0 when absent
  bool operator==(const RelayFact&) const = default;
};

// What one message carries: the fact, the key of its session's queue (the
// raw `sid` cut to 64 characters) and its sequence number.
struct FactMessage {
  RelayFact fact;
  std::string queue_key;
  std::optional<std::uint64_t> seq;
};

// None for text that is not a JSON object or whose agent or event fails.
std::optional<FactMessage> read_fact(std::string_view text);

// The last part of a remote working folder, as the fact keeps it.
std::string project_part(std::string_view folder);

}  // namespace tamboa::relay
