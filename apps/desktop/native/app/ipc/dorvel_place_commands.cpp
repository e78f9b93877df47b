/*
 * Adapts the Dorvel window's place commands to the router's Answer: the place's command does the
 * work, and its JSON text is parsed into the value or its error text becomes the failure. Without
 * a Dorvel window both bodies succeed with null. The bounds body also writes two fields of the
 * window's shared record, only after its task has ended well.
 */
#include "desktop/native/app/ipc/dorvel_place_commands.hpp"

#include "desktop/native/place/dorvel_shell.hpp"
#include "desktop/native/place/dorvel_commands.hpp"

namespace tamboa::ipc {
namespace {

const dorvel::DorvelCommand* place_command(std::string_view name) {
  for (const dorvel::DorvelCommand& c : dorvel::dorvel_commands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

Answer answer_of(const dorvel::CommandAnswer& done) {
  if (!done.ok) return failure(done.error);
  // With exceptions switched off, malformed text comes back as a discarded value.
  auto value = nlohmann::json::parse(done.value_json, nullptr, false);
  if (value.is_discarded()) return failure("command answer is not JSON");
  return success(std::move(value));
}

}  // namespace

Answer run_dorvel_command(Call& call) {
  const dorvel::DorvelCommand* command = place_command(call.name);
  if (call.app.dorvel == nullptr || command == nullptr || command->on_main == nullptr) return success();
  return answer_of(command->on_main(*call.app.dorvel, call.args));
}

runtime::Task<Answer> set_dorvel_bounds(Call& call) {
  if (call.app.dorvel == nullptr) co_return success();
  // The task gets its own copy, since call.args is read again after the await.
  nlohmann::json args = call.args;
  auto body = dorvel::run_set_dorvel_bounds(*call.app.dorvel, std::move(args));
  const dorvel::CommandAnswer done = co_await std::move(body);
  if (done.ok) {
    const double width = call.args["width"].get<double>();
    const double height = call.args["height"].get<double>();
    const std::uint8_t floating = call.args["floating"].get<bool>() ? 1 : 0;
    dorvel::DorvelRecord& record = call.app.dorvel->record;
    record.requested_bounds.set({width, height, floating});
    // Read after the task has ended, so the current size may differ from the requested one.
    const place::PlacementRequest placed = record.placement_request.get();
    record.current_bounds.set({placed.width, placed.height, static_cast<std::uint8_t>(placed.floating ? 1 : 0)});
  }
  co_return answer_of(done);
}

}  // namespace tamboa::ipc
