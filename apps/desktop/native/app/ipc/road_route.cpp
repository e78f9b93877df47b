/*
 * Bridges router calls to the road's own command table: the row is found by the call's name, run
 * on the main thread or awaited as a task, and its result turned into an Answer. A missing row, a
 * row without a body for the asked mode and a missing road each give a failure that names the
 * command.
 */
#include "desktop/native/app/ipc/road_route.hpp"

#include "desktop/native/app/road/road_commands.hpp"

namespace tamboa::ipc {
namespace {

std::string unavailable(std::string_view name, std::string_view why) {
  return "command " + std::string(name) + " failed: " + std::string(why);
}

Answer answer_of(std::string_view name, const app::CommandResult& result) {
  // An error wins: the JSON text is then not looked at.
  if (result.error) return failure(*result.error);
  auto value = nlohmann::json::parse(result.json, nullptr, false);
  if (value.is_discarded()) return failure(unavailable(name, "its answer is not JSON"));
  return success(std::move(value));
}

}  // namespace

Answer road_main(Call& call) {
  const app::CommandRow* row = app::road_command(call.name);
  if (row == nullptr || row->run_on_main == nullptr) return failure(unavailable(call.name, "no such road command"));
  if (call.app.road == nullptr) return failure(unavailable(call.name, "the program's road is not made"));
  return answer_of(call.name, row->run_on_main(*call.app.road, call.args, call.label));
}

// The call is held by reference and its name is read after the await, so the caller must keep it
// alive until the task ends. The road's body gets copies of the arguments and window label.
runtime::Task<Answer> road_task(Call& call) {
  const app::CommandRow* row = app::road_command(call.name);
  if (row == nullptr || row->run_as_task == nullptr) co_return failure(unavailable(call.name, "no such road command"));
  if (call.app.road == nullptr) co_return failure(unavailable(call.name, "the program's road is not made"));
  nlohmann::json args = call.args;
  std::string window = call.label;
  auto running = row->run_as_task(*call.app.road, std::move(args), std::move(window));
  const app::CommandResult result = co_await std::move(running);
  co_return answer_of(call.name, result);
}

}  // namespace tamboa::ipc
