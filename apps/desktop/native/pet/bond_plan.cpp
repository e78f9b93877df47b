/*
 * Decides what the pet does next from one JSON request. decode_ask turns the request into a
 * BondAsk or an error text, bond_plan picks a single moment from it, and plan_json writes the
 * result out. A due notice about new unlocks or items comes before the moment rules. The time of
 * the last notice is not kept here: it comes in with the request and goes out with the plan.
 */
#include "desktop/native/pet/bond_plan.hpp"

#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/ipc/arguments.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

namespace tamboa::bond {
namespace {

std::string say(std::string_view key, const i18n::Arguments& arguments = {}) {
  return i18n::translate(i18n::current_language(), key, arguments);
}

// One reader per member kind, in the decoder's words.
std::optional<std::string> read(const nlohmann::json& v, bool& out) {
  if (!v.is_boolean()) return ipc::wrong_type(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}
std::optional<std::string> read(const nlohmann::json& v, std::string& out) {
  if (!v.is_string()) return ipc::wrong_type(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}
std::optional<std::string> read(const nlohmann::json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return ipc::wrong_type(v, "a sequence");
  out.clear();
  for (const auto& e : v) {
    if (!e.is_string()) return ipc::wrong_type(e, "a string");
    out.push_back(e.get<std::string>());
  }
  return std::nullopt;
}
// The bound is that of the target type: 4294967296 is refused for u32 and accepted for u64. A
// floating-point number, even 3.0, counts as the wrong type.
template <class N>
std::optional<std::string> read_unsigned(const nlohmann::json& v, N& out, std::string_view expected) {
  if (!v.is_number_integer()) return ipc::wrong_type(v, expected);
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<N>::max()) return "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expected);
    out = static_cast<N>(n);
    return std::nullopt;
  }
  // The library can hold a non-negative integer as signed when the value was built in code, so
  // this branch accepts those and refuses negative or oversized ones.
  const auto n = v.get<std::int64_t>();
  if (n < 0) return "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expected);
  if (static_cast<std::uint64_t>(n) > std::numeric_limits<N>::max()) {
    return "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expected);
  }
  out = static_cast<N>(n);
  return std::nullopt;
}
std::optional<std::string> read(const nlohmann::json& v, std::uint64_t& out) { return read_unsigned(v, out, "u64"); }
std::optional<std::string> read(const nlohmann::json& v, std::uint32_t& out) { return read_unsigned(v, out, "u32"); }

template <class M>
struct Key {
  std::string_view name;
  M BondAsk::*member;
};
template <class M>
constexpr Key<M> key(std::string_view name, M BondAsk::*member) {
  return {name, member};
}

// The order here decides which error is reported when several members are wrong.
constexpr auto ask_keys = std::tuple{
    key("queueEmpty", &BondAsk::queue_empty),       key("name", &BondAsk::name),
    key("enabled", &BondAsk::enabled),              key("pendingUnlocks", &BondAsk::pending_unlocks),
    key("pendingItems", &BondAsk::pending_items),   key("lastNoticeAt", &BondAsk::last_notice_at),
    key("now", &BondAsk::now),                      key("firstOpenToday", &BondAsk::first_open_today),
    key("idleSecs", &BondAsk::idle_secs),           key("justFinished", &BondAsk::just_finished),
    key("finishOk", &BondAsk::finish_ok),           key("finishSecs", &BondAsk::finish_secs),
    key("answeredSecs", &BondAsk::answered_secs),   key("hour", &BondAsk::hour),
    key("hoverMs", &BondAsk::hover_ms),             key("muted", &BondAsk::muted),
};
static_assert(std::tuple_size_v<decltype(ask_keys)> == 16);

// The moment rules, first match wins; each needs its behaviour enabled.
struct MomentRule {
  bool (*applies)(const BondAsk&);
  std::string_view behaviour;
  std::string_view moment;
};

// Table order is the priority. A successful finish of 700 seconds gives "dance", but with
// victory-dance not enabled the search goes on, and an unmuted just_finished can still give
// "chirp".
constexpr MomentRule moment_rules[] = {
    {[](const BondAsk& a) { return a.first_open_today; }, "hello-wave", "wave"},
    {[](const BondAsk& a) { return a.finish_secs >= 600 && a.finish_ok; }, "victory-dance", "dance"},
    {[](const BondAsk& a) { return a.answered_secs >= 120; }, "stretch", "stretch"},
    {[](const BondAsk& a) { return a.just_finished && !a.muted; }, "happy-chirp", "chirp"},
    {[](const BondAsk& a) { return a.hover_ms >= 1000; }, "pet-the-pet", "smile"},
    {[](const BondAsk& a) { return a.hour >= 22; }, "night-light", "glow"},
    {[](const BondAsk& a) { return a.idle_secs >= 300; }, "sleepy-nap", "nap"},
};

bool is_enabled(const BondAsk& ask, std::string_view behaviour) {
  return std::find(ask.enabled.begin(), ask.enabled.end(), behaviour) != ask.enabled.end();
}

// A name that is blank after trimming becomes a translated phrase. Unlocks and items are joined
// separately, and the sentence depends on which of the two texts is not empty.
std::string notice_for(const BondAsk& ask) {
  std::string name(text::trim(ask.name));
  if (name.empty()) name = say("bond.yourPet");
  const std::string learned = notice_text(ask.pending_unlocks);
  const std::string got = notice_text(ask.pending_items);
  if (learned.empty() && got.empty()) return {};
  if (learned.empty()) return say("bond.got", {{"name", name}, {"got", got}});
  if (got.empty()) return say("bond.learned", {{"name", name}, {"learned", learned}});
  return say("bond.both", {{"name", name}, {"learned", learned}, {"got", got}});
}

}  // namespace

std::variant<BondAsk, std::string> decode_ask(const nlohmann::json& ask) {
  if (!ask.is_object()) return ipc::wrong_type(ask, "struct BondAsk");
  BondAsk out;
  std::optional<std::string> error;
  std::apply(
      [&](const auto&... k) {
        ((error ? void() : [&] {
           const auto it = ask.find(k.name);
           if (it == ask.end()) {
             error = "missing field `" + std::string(k.name) + "`";
             return;
           }
           error = read(*it, out.*(k.member));
         }()),
         ...);
      },
      ask_keys);
  if (error) return *error;
  return out;
}

BondPlan bond_plan(const BondAsk& ask) {
  const bool pending = !ask.pending_unlocks.empty() || !ask.pending_items.empty();
  // With the last notice at 200 and now at 150 the gap is 0; plain unsigned subtraction would wrap
  // to a huge value and pass the spacing test.
  const std::uint64_t since = ask.now > ask.last_notice_at ? ask.now - ask.last_notice_at : 0;
  // Only this return moves notice_at to now, which restarts the spacing; the others hand back the
  // old time unchanged.
  if (ask.queue_empty && pending && since >= notice_spacing) return {"sparkle", notice_for(ask), ask.now};
  for (const MomentRule& rule : moment_rules) {
    if (rule.applies(ask) && is_enabled(ask, rule.behaviour)) {
      return {std::string(rule.moment), {}, ask.last_notice_at};
    }
  }
  return {"none", {}, ask.last_notice_at};
}

std::string plan_json(const BondPlan& plan) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["moment"] = plan.moment;
  out["notice"] = plan.notice;
  out["noticeAt"] = plan.notice_at;
  // Invalid UTF-8 in a text is written as the replacement character, where the default handler
  // would throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string notice_text(const std::vector<std::string>& labels) {
  std::vector<std::string> kept;
  // Empty labels are dropped before counting, so one real label among empty ones is returned as it
  // is.
  for (const auto& label : labels) {
    if (!label.empty()) kept.push_back(label);
  }
  if (kept.empty()) return {};
  if (kept.size() == 1) return kept[0];
  if (kept.size() == 2) return say("bond.pair", {{"one", kept[0]}, {"two", kept[1]}});
  std::string rest;
  // The last label is left out for the final phrase: A, B and C give the rest "A, B" and the last
  // "C".
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
    if (i > 0) rest += ", ";
    rest += kept[i];
  }
  return say("bond.list", {{"rest", rest}, {"last", kept.back()}});
}

}  // namespace tamboa::bond
