/*
 * Decodes the page's jump call, runs the blocking jump on the record's executor and answers with
 * its text. A jump that finds no window still answers as a success, since its text already says
 * so; only an exception becomes a failure.
 */
#include "desktop/native/jump/jump_commands.hpp"

#include <optional>
#include <string>

#include "desktop/native/i18n/translate.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::jump {
namespace {

using ipc::Answer;
using ipc::field;

struct JumpArgs {
  std::string agent;
  std::string title;
  std::string project;
  // The row's own session, so two sessions of one agent each find theirs.
  std::optional<std::string> session_id;
  static constexpr auto fields =
      std::tuple{field("agent", &JumpArgs::agent), field("title", &JumpArgs::title),
                 field("project", &JumpArgs::project), field("sessionId", &JumpArgs::session_id)};
};

runtime::Task<Answer> jump_to_session(Jumper& jumper, JumpArgs args) {
  // A missing session id becomes an empty text, which makes `pick_entry` settle for the agent's
  // newest entry.
  JumpRequest request{std::move(args.agent), std::move(args.title), std::move(args.project),
                      std::move(args.session_id).value_or(std::string())};
  std::optional<std::string> answer;
  try {
    // The lambda owns the request but holds `jumper` by reference, so the record must outlive
    // every running jump.
    auto jumping = runtime::run_blocking(jumper.blocking, [&jumper, request = std::move(request)] {
      return focus_session_window(request, jumper.windows, jumper.options);
    });
    answer = co_await std::move(jumping);
  } catch (...) {
    answer.reset();
  }
  if (!answer) co_return ipc::failure(i18n::tr("err.background"));
  co_return ipc::success(nlohmann::json(std::move(*answer)));
}

constexpr ipc::Command<Jumper> rows[] = {
    ipc::command<&jump_to_session>("jump_to_session"),
};

}  // namespace

std::span<const ipc::Command<Jumper>> jump_commands() { return rows; }

}  // namespace tamboa::jump
