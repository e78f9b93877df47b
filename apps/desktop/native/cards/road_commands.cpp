/*
 * Turns the pages' commands into calls of the card, session and page lifecycle code, and their
 * results into answers. Each argument struct lists its field names beside its members, and the
 * rows near the end tie a command name to its handler. The handlers hold no state: they unpack the
 * arguments, await the work on the shared Road and wrap what comes back. The two commands that
 * settle a card first ask which window is calling and refuse the Dorvel page's mirrors.
 */
#include "desktop/native/cards/road_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "desktop/native/cards/answer_question.hpp"
#include "desktop/native/cards/card_forwarder.hpp"
#include "desktop/native/cards/decide.hpp"
#include "desktop/native/cards/page_lifecycle.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/cards/session_pump.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/i18n/translate.hpp"

namespace tamboa::app {
namespace {

using ipc::Answer;
using ipc::field;
using ipc::NoArgs;
using ipc::Request;

struct DecideArgs {
  std::string id;
  std::string choice;
  std::optional<std::string> message;
  static constexpr auto fields = std::tuple{field("id", &DecideArgs::id), field("choice", &DecideArgs::choice),
                                            field("message", &DecideArgs::message)};
};

struct AnswerArgs {
  std::string id;
  std::string text;
  // A single question comes without the list.
  std::optional<std::vector<std::string>> answers;
  static constexpr auto fields = std::tuple{field("id", &AnswerArgs::id), field("text", &AnswerArgs::text),
                                            field("answers", &AnswerArgs::answers)};
};

struct PaintedArgs {
  std::string id;
  // Without the page's list of choices no chord may decide the card.
  std::optional<std::vector<std::string>> choices;
  static constexpr auto fields = std::tuple{field("id", &PaintedArgs::id), field("choices", &PaintedArgs::choices)};
};

struct PageArgs {
  std::string page;
  static constexpr auto fields = std::tuple{field("page", &PageArgs::page)};
};

struct LineArgs {
  std::string line;
  static constexpr auto fields = std::tuple{field("line", &LineArgs::line)};
};

runtime::Task<Answer> decide(Road& road, DecideArgs args, const Request& request) {
  // Refused before any card code is called, so a mirror's request leaves the card as it was and
  // its page gets an error text.
  if (is_mirror_window(request.window)) co_return ipc::failure(i18n::tr("err.choice"));
  auto deciding = cards::decide_body(road, std::move(args.id), std::move(args.choice), std::move(args.message));
  co_return ipc::refused_or_null(co_await std::move(deciding));
}

runtime::Task<Answer> answer_question(Road& road, AnswerArgs args, const Request& request) {
  if (is_mirror_window(request.window)) co_return ipc::failure(i18n::tr("err.choice"));
  // A missing list goes on as an empty one, so a single question rests on `text` alone.
  auto answering = cards::answer_question(road, std::move(args.id), std::move(args.text),
                                          std::move(args.answers).value_or(std::vector<std::string>()));
  co_return ipc::refused_or_null(co_await std::move(answering));
}

runtime::Task<Answer> current_cards(Road& road, NoArgs) {
  auto reading = cards::current_cards(road);
  co_return ipc::success(co_await std::move(reading));
}

Answer mark_card_painted(Road& road, const PaintedArgs& args) {
  // An absent list and an empty list look the same to the card code.
  cards::mark_card_painted(road, args.id, args.choices.value_or(std::vector<std::string>()));
  return ipc::success();
}

runtime::Task<Answer> current_sessions(Road& road, NoArgs) {
  auto reading = sessions::current_sessions(road);
  co_return ipc::success(co_await std::move(reading));
}

runtime::Task<Answer> page_ready(Road& road, PageArgs args) {
  // The app:: prefix names the lifecycle function, not this handler of the same name. Its error
  // text, if there is one, becomes a failure; none becomes null.
  auto noting = app::page_ready(road, std::move(args.page));
  co_return ipc::refused_or_null(co_await std::move(noting));
}

runtime::Task<Answer> dorvel_ready(Road& road, NoArgs) {
  auto readying = app::dorvel_ready(road);
  co_return ipc::refused_or_null(co_await std::move(readying));
}

runtime::Task<Answer> dorvel_heartbeat(Road& road, NoArgs) {
  // This call has no result to pass on, so the page hears success once it has finished.
  co_await app::dorvel_heartbeat(road);
  co_return ipc::success();
}

runtime::Task<Answer> dorvel_page_stopped(Road& road, NoArgs) {
  co_await app::dorvel_page_stopped(road);
  co_return ipc::success();
}

Answer dorvel_log(Road&, const LineArgs& args) {
  // The prefix is needed here: the argument is a plain string, so the bare name would find only
  // this handler.
  app::dorvel_log(args.line);
  return ipc::success();
}

// Handlers may be coroutines or plain functions, and may take the Request as a third parameter
// when they need the calling window.
constexpr ipc::Command<Road> rows[] = {
    ipc::command<&current_cards>("current_cards"),
    ipc::command<&mark_card_painted>("mark_card_painted"),
    ipc::command<&decide>("decide"),
    ipc::command<&answer_question>("answer_question"),
    ipc::command<&current_sessions>("current_sessions"),
    ipc::command<&page_ready>("page_ready"),
    ipc::command<&dorvel_ready>("dorvel_ready"),
    ipc::command<&dorvel_heartbeat>("dorvel_heartbeat"),
    ipc::command<&dorvel_page_stopped>("dorvel_page_stopped"),
    ipc::command<&dorvel_log>("dorvel_log"),
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const ipc::Command<Road>> road_commands() { return rows; }

// Works from the same label list the session pump emits through, so a mirror label added there is
// refused here as well. The main Dorvel label is in that list too and has to be left out, or the
// page itself could no longer decide. A label outside the list gives false.
bool is_mirror_window(std::string_view window) {
  for (const auto label : sessions::dorvel_labels) {
    if (label != app_config::window_label::dorvel && label == window) return true;
  }
  return false;
}

}  // namespace tamboa::app
