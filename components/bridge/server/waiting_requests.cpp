/*
 * Settles waiting requests in a pending book: a user's reply, a release by id, or a cancel of the
 * whole list. resolve_in looks the entry up, lets fits refuse a reply of the wrong kind, takes the
 * entry out of the list, and sends what resolution_for builds through answer_entry. An
 * allow-for-session reply also adds session rules and lets matching siblings through. Nothing here
 * takes a lock, so the caller must hold the one that guards the book for the whole call.
 */
#include "bridge/server/waiting_requests.hpp"

#include "adapters/claude/session_rules.hpp"
#include "platform/text.hpp"
#include "bridge/server/overloaded.hpp"
#include "bridge/server/request_gate.hpp"

namespace tamboa::server {
namespace {

// An entry with can_answer takes only an Answer, and one whose text is blank is refused even if
// its answers list is filled. Allow and Deny fall to the generic case, which needs an entry
// without can_answer. AllowSession also needs safety to be unset.
bool fits(const Pending& entry, const Reply& r) {
  return std::visit(overloaded{
                        [&](const reply::AllowSession&) { return !entry.can_answer && !entry.safety; },
                        [&](const reply::Answer& a) { return entry.can_answer && !text::trim(a.text).empty(); },
                        [&](const auto&) { return !entry.can_answer; },
                    },
                    r);
}

Resolution resolution_for(const Pending& entry, const Reply& r) {
  return std::visit(overloaded{
                        [](const reply::Allow&) -> Resolution { return resolution::Allow{}; },
                        [&](const reply::AllowSession&) -> Resolution {
                          return resolution::AllowSession{entry.suggestions};
                        },
                        [](const reply::Deny& d) -> Resolution { return resolution::Deny{d.message}; },
                        [&](const reply::Answer& a) -> Resolution {
                          return resolution::Answer{entry.prompt, std::string(text::trim(a.text)), a.answers,
                                                    entry.tool_input};
                        },
                    },
                    r);
}

}  // namespace

std::string decide_error_text(DecideError error, std::string_view detail) {
  switch (error) {
    case DecideError::bad_config: return "bridge config is missing or the token is not 32 bytes of hex";
    case DecideError::io:
    case DecideError::json: return std::string(detail);
    case DecideError::not_accepting: return "the dorvel is not accepting decisions";
    case DecideError::no_longer_waiting: return "that request is no longer waiting";
    case DecideError::mismatch: return "that decision does not match this card";
  }
  // Reached only by a value outside the enum, since each listed case returns.
  return {};
}

// Emptying the reply slot and the joined list means a second call on the same entry sends nothing.
void answer_entry(Pending& entry, const Resolution& resolution) {
  if (entry.reply) {
    (void)entry.reply->send(resolution);
    entry.reply.reset();
  }
  for (auto& joined : entry.joined) (void)joined.send(resolution);
  entry.joined.clear();
}

std::optional<DecideError> resolve_in(PendingBook& book, std::string_view id, const Reply& r) {
  auto it = std::find_if(book.pending.begin(), book.pending.end(), [&](const Pending& p) { return p.id == id; });
  if (it == book.pending.end()) return DecideError::no_longer_waiting;
  if (!fits(*it, r)) return DecideError::mismatch;
  // Moved out before the erase, which invalidates the iterator; the local copy owns the slots and
  // strings used below.
  Pending entry = std::move(*it);
  book.pending.erase(it);
  const bool for_session = std::holds_alternative<reply::AllowSession>(r);
  if (for_session) {
    // The rules are stored before the reply is sent, so they are already in the book when the
    // waiting route gets its answer.
    for (auto& rule : decision::always_allow_rule(entry.tool_name, entry.command_text, entry.suggestions)) {
      book.session_rules.push_back({entry.session_id, std::move(rule.tool), std::move(rule.content)});
    }
  }
  answer_entry(entry, resolution_for(entry, r));
  if (for_session && !entry.project.empty()) {
    // The same session's plain requests inside the project go with it; a
    // plan is approved only by its own card. Another session of the same
    // agent was never asked about.
    const std::string agent = agent_match_key(entry.agent_label);
    // Entries that stay are moved here in their old order, and the list is replaced once the loop
    // ends, so nothing is erased while it is being walked.
    std::vector<Pending> kept;
    for (auto& other : book.pending) {
      // All conditions must hold. Entries with safety or can_answer set stay, because AllowSession
      // could not have been used on them directly either.
      const bool sibling = other.session_id == entry.session_id && agent_match_key(other.agent_label) == agent &&
                           path_within(entry.project, other.project) && !other.safety && !other.can_answer &&
                           other.kind != "plan";
      if (sibling) {
        answer_entry(other, resolution::Allow{});
      } else {
        kept.push_back(std::move(other));
      }
    }
    book.pending = std::move(kept);
  }
  return std::nullopt;
}

std::optional<std::string> release_in(PendingBook& book, std::string_view id) {
  auto it = std::find_if(book.pending.begin(), book.pending.end(), [&](const Pending& p) { return p.id == id; });
  if (it == book.pending.end()) return std::nullopt;
  Pending entry = std::move(*it);
  book.pending.erase(it);
  answer_entry(entry, resolution::Released{});
  return entry.session_id;
}

bool hand_back_in(PendingBook& book) {
  if (book.pending.empty()) return false;
  // Each entry is answered before the clear destroys its slots.
  for (auto& entry : book.pending) answer_entry(entry, resolution::Cancelled{});
  book.pending.clear();
  return true;
}

}  // namespace tamboa::server
