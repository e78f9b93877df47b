#pragma once
// The outcome words of hook requests as the logs write them. The bridge and
// the hook program share this one vocabulary.
#include <string>
#include <string_view>

namespace tamboa::live {

inline constexpr std::string_view outcome_words[] = {
    "card",        "deny",         "none",          "allow",
    "timeout",     "released",     "lifecycle",     "hand_back",
    "fail_open",   "cancelled",    "app-closed",    "unreachable",
    "always-rule", "unauthorized", "dropped-empty", "always-rule-folder",
    "ignored-grok-compat", "ignored-cursor-compat",
};

// Trimmed; a known word as it is, "card <token>", "ignored-unknown <token>",
// else "none". Nothing a caller passes reaches a log line unchecked.
std::string outcome_code(std::string_view text);

}  // namespace tamboa::live
