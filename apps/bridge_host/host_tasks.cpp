/*
 * Drives a running bridge without a user. The two bench handlers check the token, parse the body,
 * and then either pass the notification on and reply at once, or queue a card and suspend until
 * its reply slot is filled. resolve_every_card can fill that slot: it reads the card lists and
 * calls resolve_request, so together they make a full round trip. keep_page_alive runs beside them
 * and ends once the bridge is gone.
 */
#include "bridge_host/host_tasks.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <set>
#include <string>

#include "adapters/command/fallback_reply.hpp"
#include "platform/json_text.hpp"
#include "adapters/live/event_status.hpp"
#include "bridge/server/bridge_routes.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/hook_reply_body.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/pending.hpp"
#include "bridge/server/release_guard.hpp"
#include "bridge/server/resolve_request.hpp"

namespace tamboa::bridge_host {
namespace {

using server::HttpRequest;
using server::HttpResponse;

// The outcome word of each resolution, in the variant's order.
constexpr std::array<const char*, std::variant_size_v<Resolution>> outcome_words = {
    "allow", "allow-session", "deny", "answer", "released", "cancelled",
};

// The answer as the card needs it: one text per question.
server::Reply reply_for(const server::Reply& reply, const Card& card) {
  auto answer = std::get_if<server::reply::Answer>(&reply);
  if (answer == nullptr) return reply;
  server::reply::Answer filled = *answer;
  // With the text "yes", a card of three questions gets {"yes", "yes", "yes"}; a card without
  // questions still gets one.
  filled.answers.assign(std::max<std::size_t>(1, card.questions.size()), answer->text);
  return filled;
}

struct CommandBody {
  std::string agent;
  json_text::Json payload = json_text::Json::object();
};

// Refuses only bytes that are not a JSON object. A missing or non-string agent becomes the empty
// string and a missing payload an empty object, but a payload of another type is passed on as it
// came.
std::optional<CommandBody> command_body(const std::string& bytes) {
  const auto body = json_text::parse(bytes);
  if (!body || !body->is_object()) return std::nullopt;
  CommandBody parsed;
  if (const auto agent = body->find("agent"); agent != body->end() && agent->is_string()) {
    parsed.agent = agent->get<std::string>();
  }
  if (const auto payload = body->find("payload"); payload != body->end()) parsed.payload = *payload;
  return parsed;
}

runtime::Task<HttpResponse> notify(std::shared_ptr<server::BridgeState> bridge, HttpRequest request) {
  if (auto refused = server::hook_gate(bridge->token, request)) co_return *refused;
  auto body = command_body(request.body);
  if (!body) co_return HttpResponse{400, "", ""};
  const CommandAgent agent = command::agent_from_alias(body->agent);
  live::LiveUpdate update = live::event_status(body->agent, body->payload);
  // A payload that gives no live update publishes nothing, yet its arrival is still noted and
  // answered below.
  if (!std::holds_alternative<live::update::Nothing>(update)) co_await server::publish_live(*bridge, std::move(update));
  std::string word = "passed";
  co_await server::note_hook_arrival(*bridge, agent, body->payload, std::move(word));
  co_return server::reply_json(command::pass_through_reply(agent, body->payload), "passed");
}

runtime::Task<HttpResponse> wait_for_answer(std::shared_ptr<server::BridgeState> bridge, HttpRequest request) {
  if (auto refused = server::hook_gate(bridge->token, request)) co_return *refused;
  auto body = command_body(request.body);
  const auto id = server::new_request_id();
  // One 400 covers both an unreadable body and a failure to make an id.
  if (!body || !id) co_return HttpResponse{400, "", ""};
  const auto executor = co_await boost::asio::this_coro::executor;
  auto [sender, receiver] = server::reply_slot(executor);
  Pending entry;
  // The sending half travels with the entry into the book, while the receiving half stays here;
  // whoever settles the entry wakes this coroutine through it.
  entry.reply.emplace(std::move(sender));
  entry.id = *id;
  entry.session_id = "unknown-session";
  if (const auto session = body->payload.find("session_id");
      body->payload.is_object() && session != body->payload.end() && session->is_string()) {
    entry.session_id = session->get<std::string>();
  }
  entry.tool_name = "Bash";
  entry.agent_label = body->agent;
  entry.title = "bench";
  entry.kind = "permission";
  {
    // One hold of the lock covers both adding the entry and sending the cards. It ends at the
    // closing brace, because holding it through the wait below would block other users of
    // pending_lock for up to card_wait.
    auto held = co_await bridge->pending_lock.lock();
    bridge->book.pending.push_back(std::move(entry));
    server::send_cards_locked(*bridge);
  }
  // Covers the coroutine being destroyed while it is suspended, when nothing after the wait would
  // run. Once the wait returns, the guard is disarmed and the code below finishes the request
  // itself.
  server::ReleaseGuard guard(bridge, *id);
  auto answer = co_await receiver.receive_for(bridge->card_wait);
  guard.disarm();
  // No answer came within card_wait: the request is released here, and the result word becomes
  // "released", entry 4 of outcome_words.
  if (!answer) {
    std::string expired = *id;
    co_await server::release_request(std::move(expired), bridge);
    answer = Resolution(resolution::Released{});
  }
  co_return server::reply_json(HookReply{}, outcome_words[answer->index()]);
}

}  // namespace

runtime::Task<void> keep_page_alive(std::weak_ptr<server::BridgeState> weak) {
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  for (;;) {
    {
      // The strong reference lives only in this block. Held across the timer wait, it would keep
      // the bridge alive for as long as this loop runs, and the loop would never see it go.
      const auto bridge = weak.lock();
      if (!bridge) co_return;
      co_await server::set_page_alive(*bridge, true);
    }
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
}

runtime::Task<void> resolve_every_card(std::shared_ptr<server::BridgeState> bridge,
                                       runtime::Listener<std::vector<Card>> cards, server::Reply reply,
                                       std::chrono::milliseconds delay) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  std::set<std::string> answered;
  for (;;) {
    auto got = co_await cards.receive();
    if (std::holds_alternative<runtime::Closed>(got)) co_return;
    const auto* list = std::get_if<0>(&got);
    if (list == nullptr) continue;  // lagged: the next list shows what still waits
    std::set<std::string> shown;
    for (const Card& card : *list) {
      shown.insert(card.id);
      // A card can appear in several lists while it waits, so its id is remembered and it is
      // answered once.
      if (answered.count(card.id)) continue;
      answered.insert(card.id);
      if (delay.count() > 0) {
        // The delay starts when the loop reaches the card. With 100 ms and three new cards in one
        // list, the third is answered after about 300 ms.
        timer.expires_after(delay);
        co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
      }
      std::string id = card.id;
      server::Reply fitted = reply_for(reply, card);
      (void)co_await server::resolve_request(*bridge, std::move(id), std::move(fitted));
    }
    // Ids that left the list are forgotten, so the set doesn't grow for the life of the host:
    // after {a, b}, a list showing b and c leaves {b, c}.
    std::erase_if(answered, [&](const std::string& id) { return !shown.count(id); });
  }
}

std::vector<server::Route> bench_routes(const std::shared_ptr<server::BridgeState>& bridge) {
  std::vector<server::Route> routes;
  // Both routes share this gate, which carries its own token; the handlers hold the bridge itself,
  // so the routes keep it alive.
  const auto gate = [token = bridge->token](const HttpRequest& head) { return server::hook_head_gate(token, head); };
  routes.push_back({"POST", "/bench/notify", [bridge](HttpRequest r) { return notify(bridge, std::move(r)); }, gate});
  routes.push_back(
      {"POST", "/bench/wait", [bridge](HttpRequest r) { return wait_for_answer(bridge, std::move(r)); }, gate});
  return routes;
}

}  // namespace tamboa::bridge_host
