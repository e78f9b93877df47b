/*
 * Turns a page's message text into calls and sees that each well-formed one gets an answer. A
 * single object and the elements of an array take the same path: id and name are checked, then
 * shell commands are answered in place and other names go to dispatch. Without a usable id there
 * is nothing to answer to, so such a message is only logged.
 */
#include "desktop/native/app/ipc/page_messages.hpp"

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/ipc/shell_commands.hpp"
#include "platform/json_text.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::ipc {
namespace {

void drop(const shell::PageMessage& message, std::string_view why) {
  diag::append_log(diag::LogFile::diag, "ipc message dropped window=" + message.label + ": " + std::string(why));
}

void handle_call(app::AppHandle& app, const shell::PageMessage& message, nlohmann::json& doc) {
  if (!doc.is_object()) return drop(message, "not a JSON object");
  const auto id = doc.find("id");
  // A negative or fractional id, such as -1 or 1.5, is dropped too.
  if (id == doc.end() || !id->is_number_unsigned()) return drop(message, "no call id");
  const auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string()) return drop(message, "no command name");
  const std::uint64_t call_id = id->get<std::uint64_t>();
  std::string name = cmd->get<std::string>();
  nlohmann::json args = nlohmann::json::object();
  if (const auto a = doc.find("args"); a != doc.end() && !a->is_null()) args = std::move(*a);

  Reply reply(&app.loop, app.windows, message.label, call_id);
  if (name.starts_with(shell_command_prefix)) {
    reply.answer(run_shell_command(app, message.label, name, args));
    return;
  }
  // Dispatch consumes the call with its reply even when it finds no route, so a second reply with
  // the same id is kept for the not-found answer. It must stay unused when dispatch returns true.
  Reply unanswered(&app.loop, app.windows, message.label, call_id);
  const std::string kept_name = name;
  Call call{Request{std::move(name), std::move(args), message.label}, app, std::move(reply)};
  if (!dispatch(std::move(call))) unanswered.answer(failure(not_found(kept_name)));
}

}  // namespace

void handle_page_message(app::AppHandle& app, const shell::PageMessage& message) {
  auto parsed = json_text::parse(message.text);
  if (!parsed) return drop(message, "not a JSON object");
  if (!parsed->is_array()) return handle_call(app, message, *parsed);
  if (parsed->empty()) return drop(message, "no calls");
  // A bad element is dropped alone and the rest still run; an array inside the array counts as
  // bad.
  for (auto& call : *parsed) handle_call(app, message, call);
}

}  // namespace tamboa::ipc
