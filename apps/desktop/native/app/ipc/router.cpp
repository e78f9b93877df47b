#include "desktop/native/app/ipc/router.hpp"

#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app/ipc/arguments.hpp"

#include <exception>

namespace tamboa::ipc {
namespace {

std::string failed_text(std::string_view name, const char* what) {
  return "command " + std::string(name) + " failed: " + (what != nullptr ? what : "unknown error");
}

Answer run_main(const CommandRow& row, Call& call) {
  if (auto error = check_arguments(row, call.args)) return failure(std::move(*error));
  try {
    return row.main_body(call);
  } catch (const std::exception& e) {
    return failure(failed_text(row.name, e.what()));
  }
}

runtime::Task<void> run_task(const CommandRow* row, Call call) {
  if (auto error = check_arguments(*row, call.args)) {
    call.reply.answer(failure(std::move(*error)));
    co_return;
  }
  Answer answer;
  try {
    Call& held = call;
    auto body = row->task_body(held);
    answer = co_await std::move(body);
  } catch (const std::exception& e) {
    answer = failure(failed_text(row->name, e.what()));
  }
  call.reply.answer(answer);
}

}  // namespace

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

const CommandRow* find_command(std::string_view name, std::span<const CommandRow> table) {
  for (const CommandRow& row : table) {
    if (row.name.size() == name.size() && row.name == name) return &row;
  }
  return nullptr;
}

bool dispatch(Call call, std::span<const CommandRow> table) {
  const CommandRow* row = find_command(call.name, table);
  if (row == nullptr) return false;
  if (row->mode == RunMode::main) {
    const Answer answer = run_main(*row, call);
    call.reply.answer(answer);
    return true;
  }
  if (call.app.runtime == nullptr) {
    call.reply.answer(failure(failed_text(row->name, "the task runtime is not running")));
    return true;
  }
  app::AppHandle app = call.app;
  app::spawn_task(app, run_task(row, std::move(call)));
  return true;
}

bool dispatch(Call call) { return dispatch(std::move(call), command_table()); }

bool invoke_handler(Call call) { return dispatch(std::move(call)); }

}  // namespace tamboa::ipc
