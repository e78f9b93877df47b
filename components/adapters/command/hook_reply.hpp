#pragma once
// What a hook run gets back, and the decision kinds the reply builders take.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa {

struct HookReply {
  std::string stdout_text;  // one compact JSON object, or zero bytes
  std::string stderr_text;  // empty except in the exit-code-2 refusals
  std::int32_t exit_code = 0;

  bool operator==(const HookReply&) const = default;
};

enum class Decision : std::uint8_t { allow_once = 0, allow_always = 1, deny = 2 };

// Only the two allow values allow; a stray byte counts as a refusal.
inline constexpr bool is_allow(Decision d) {
  return d == Decision::allow_once || d == Decision::allow_always;
}

namespace command {

inline constexpr std::string_view default_deny_reason = "Denied in Tam Boa.";
inline constexpr std::string_view allowed_reason = "Allowed in Tam Boa.";
inline constexpr std::string_view unreachable_text =
    "Tam Boa is not answering. This command was not run. Open Tam Boa and try again.";

// No reason means the default one; a given empty reason stays empty.
inline std::string_view reason_or_default(std::optional<std::string_view> reason) {
  return reason ? *reason : default_deny_reason;
}

}  // namespace command
}  // namespace tamboa
