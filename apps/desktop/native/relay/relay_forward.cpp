#include "desktop/native/relay/relay_forward.hpp"

#include "adapters/live/event_status.hpp"
#include "bridge/server/live_publishing.hpp"

#include <variant>

namespace tamboa::relay {

json_text::Json hook_payload(const RelayFact& fact) {
  json_text::Json payload = json_text::Json::object();
  payload["hook_event_name"] = fact.event;
  payload["hookEventName"] = fact.event;
  // Facts without a usable session id share one session.
  payload["session_id"] = fact.sid.empty() || fact.sid == "session" ? std::string("cloud-relay") : "cloud-" + fact.sid;
  payload["tool_name"] = fact.tool;
  payload["timestamp"] = fact.at;
  if (!fact.project.empty()) payload["cwd"] = fact.project;
  return payload;
}

runtime::Task<void> forward(RelayRecord& record, std::shared_ptr<FactChannel> facts) {
  for (;;) {
    auto fact = co_await facts->receive(record.executor);
    if (!fact) co_return;
    if (record.running_bridge == nullptr) continue;
    // Held until the event is merged: the bridge cannot be swapped out
    // under a relayed event.
    auto bridge = co_await record.running_bridge->lock();
    if (!bridge->has_value() || (*bridge)->bridge == nullptr) continue;
    if (fact->agent.empty() || fact->event.empty()) continue;
    live::LiveUpdate update = live::event_status(fact->agent, hook_payload(*fact));
    if (std::holds_alternative<live::update::Nothing>(update)) continue;
    co_await server::publish_live(*(*bridge)->bridge, std::move(update));
  }
}

}  // namespace tamboa::relay
