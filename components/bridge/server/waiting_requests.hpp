#pragma once
// Ending a wait from outside the waiting route: the user's reply, a hook
// that went away, the page that went silent. Plain operations on the
// pending book; BridgeState runs them under the pending list's lock and
// sends the card list they leave while still holding it.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/server/pending.hpp"

namespace tamboa::server {

// The user's answer to a waiting request.
namespace reply {
struct Allow {};
struct AllowSession {};
struct Deny {
  std::optional<std::string> message;
};
struct Answer {
  std::string text;
  std::vector<std::string> answers;
};
}  // namespace reply
using Reply = std::variant<reply::Allow, reply::AllowSession, reply::Deny, reply::Answer>;

enum class DecideError { bad_config, io, json, not_accepting, no_longer_waiting, mismatch };

// The text the desktop shows. Io and Json carry their own texts, passed in.
std::string decide_error_text(DecideError error, std::string_view detail = {});

// The pending list and the session rules, kept under one lock.
struct PendingBook {
  std::vector<Pending> pending;
  std::vector<SessionRule> session_rules;
};

// Sends a copy of the resolution on the entry's slot, then on each joined
// slot; a slot whose route is gone is skipped.
void answer_entry(Pending& entry, const Resolution& resolution);

// Finds the entry by its exact id, checks the reply fits, removes and
// answers it (and, for allow-for-session, its siblings). The page's
// liveness is the caller's check.
std::optional<DecideError> resolve_in(PendingBook& book, std::string_view id, const Reply& reply);

// Removes and answers the entry with Released; its session id when it was
// there (possibly empty), none when it was already gone.
std::optional<std::string> release_in(PendingBook& book, std::string_view id);

// Answers every entry Cancelled and empties the list; false when it was empty.
bool hand_back_in(PendingBook& book);

}  // namespace tamboa::server
