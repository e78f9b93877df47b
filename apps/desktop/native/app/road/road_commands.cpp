/*
 * Turns the pages' card, session and page-lifecycle commands into calls on the road. road_command
 * finds a command's row by name; the row tells whether it runs as a task or on the main thread and
 * holds the matching function. Functions with arguments decode them first, gather the first error
 * in one optional, and start the work only when there is none. The outcome becomes a
 * CommandResult: a JSON value, null for success or a failure text.
 */
#include "desktop/native/app/road/road_commands.hpp"

#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/native/app/ipc/arguments.hpp"
#include "desktop/native/app/road/answer_question.hpp"
#include "desktop/native/app/road/card_forwarder.hpp"
#include "desktop/native/app/road/decide.hpp"
#include "desktop/native/app/road/page_lifecycle.hpp"
#include "desktop/native/app/road/road.hpp"
#include "desktop/native/app/road/session_pump.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/i18n/translate.hpp"

namespace tamboa::app {
namespace {

// An argument as decoded: its value, absent, or of the wrong type (with the
// decoder's words for it).
struct WrongType {
  // Becomes the reason in the invalid-arguments text that decode_error builds.
  std::string reason;
};
template <class T>
using Decoded = std::variant<std::optional<T>, WrongType>;

// A JSON null counts as absent, so {"message":null} and {} read the same. The pointer leads into
// args and is good only while args lives.
const nlohmann::json* argument(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  if (found == args.end() || found->is_null()) return nullptr;
  return &*found;
}

// An absent argument is no error at this stage; whether it may be missing is decided by required
// or optional_arg.
Decoded<std::string> text_argument(const nlohmann::json& args, const char* key) {
  const auto* value = argument(args, key);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return WrongType{ipc::wrong_type(*value, ipc::ArgKind::text)};
  return std::optional<std::string>(value->get<std::string>());
}

// One wrong element fails the whole list: ["a",3] gives the error for 3 and no partial list. An
// empty array is a present, empty list.
Decoded<std::vector<std::string>> texts_argument(const nlohmann::json& args, const char* key) {
  const auto* value = argument(args, key);
  if (!value) return std::optional<std::vector<std::string>>();
  if (!value->is_array()) return WrongType{ipc::wrong_type(*value, std::string_view("a sequence"))};
  std::vector<std::string> texts;
  for (const auto& element : *value) {
    if (!element.is_string()) return WrongType{ipc::wrong_type(element, ipc::ArgKind::text)};
    texts.push_back(element.get<std::string>());
  }
  return std::optional<std::vector<std::string>>(std::move(texts));
}

// The router's text for an argument that does not decode.
template <class T>
std::string decode_error(const Decoded<T>& decoded, std::string_view command, std::string_view key) {
  // Whatever is not a WrongType is reported as a missing key, so this may be called only for an
  // argument that did fail.
  if (const auto* wrong = std::get_if<WrongType>(&decoded)) return ipc::invalid_args(key, command, wrong->reason);
  return ipc::invalid_args(key, command,
                           "command " + std::string(command) + " missing required key " + std::string(key));
}

// A required text, or the argument error in `error`.
template <class T>
std::optional<T> required(const Decoded<T>& decoded, std::string_view command, std::string_view key,
                          std::optional<std::string>& error) {
  // Null for a WrongType, since the optional is the variant's alternative 0; an empty optional
  // behind it means the key was absent. Both are errors here.
  const auto* value = std::get_if<0>(&decoded);
  if (!value || !*value) {
    // Only the first error is kept: decide without both id and choice reports id, because that is
    // decoded first.
    if (!error) error = decode_error(decoded, command, key);
    return std::nullopt;
  }
  return **value;
}

// Unlike required, an absent argument gives nothing and no error. A wrong type gives nothing too
// but sets the error, so the caller must check that to tell them apart.
template <class T>
std::optional<T> optional_arg(const Decoded<T>& decoded, std::string_view command, std::string_view key,
                              std::optional<std::string>& error) {
  const auto* value = std::get_if<0>(&decoded);
  if (!value) {
    if (!error) error = decode_error(decoded, command, key);
    return std::nullopt;
  }
  return *value;
}

// For work that answers with an optional refusal: a text becomes the failure, and no text means
// success, answered with null.
CommandResult from(const std::optional<std::string>& error) {
  return error ? CommandResult::failure(*error) : CommandResult::null();
}

// The arguments and the window are taken by value because the task may still run after the
// caller's own are gone. The road is only referenced and must outlive the task.
runtime::Task<CommandResult> run_decide(Road& road, nlohmann::json args, std::string window) {
  std::optional<std::string> error;
  auto id = required(text_argument(args, "id"), "decide", "id", error);
  auto choice = required(text_argument(args, "choice"), "decide", "choice", error);
  auto message = optional_arg(text_argument(args, "message"), "decide", "message", error);
  // Past this check id and choice hold values, which the dereferences below rely on.
  if (error) co_return CommandResult::failure(*error);
  // Checked after decoding, so a malformed call gets its argument error even from a mirror window.
  if (is_mirror_window(window)) co_return CommandResult::failure(i18n::tr("err.choice"));
  auto deciding = cards::decide_body(road, std::move(*id), std::move(*choice), std::move(message));
  const auto refused = co_await std::move(deciding);
  co_return from(refused);
}

runtime::Task<CommandResult> run_answer_question(Road& road, nlohmann::json args, std::string window) {
  std::optional<std::string> error;
  // Decoded in the order id, text, answers, which is also the order in which a bad argument is
  // reported.
  auto id = required(text_argument(args, "id"), "answer_question", "id", error);
  auto text = required(text_argument(args, "text"), "answer_question", "text", error);
  auto answers = optional_arg(texts_argument(args, "answers"), "answer_question", "answers", error);
  if (error) co_return CommandResult::failure(*error);
  if (is_mirror_window(window)) co_return CommandResult::failure(i18n::tr("err.choice"));
  // An absent list becomes an empty one, so the callee cannot tell the two apart.
  auto answering = cards::answer_question(road, std::move(*id), std::move(*text),
                                          answers ? std::move(*answers) : std::vector<std::string>());
  const auto refused = co_await std::move(answering);
  co_return from(refused);
}

// The arguments and the window are unused but stay in the signature, because the table holds one
// function type for all tasks.
runtime::Task<CommandResult> run_current_cards(Road& road, nlohmann::json, std::string) {
  auto reading = cards::current_cards(road);
  auto json = co_await std::move(reading);
  co_return CommandResult::value(std::move(json));
}

// Runs without a task and answers null once the arguments decode, whatever mark_card_painted does
// with the id.
CommandResult run_mark_card_painted(Road&, const nlohmann::json& args, std::string_view) {
  std::optional<std::string> error;
  auto id = required(text_argument(args, "id"), "mark_card_painted", "id", error);
  // Without the page's list of choices no chord may decide the card.
  auto offered = optional_arg(texts_argument(args, "choices"), "mark_card_painted", "choices", error);
  if (error) return CommandResult::failure(*error);
  cards::mark_card_painted(*id, offered ? std::move(*offered) : std::vector<std::string>());
  return CommandResult::null();
}

runtime::Task<CommandResult> run_current_sessions(Road& road, nlohmann::json, std::string) {
  auto reading = sessions::current_sessions(road);
  auto json = co_await std::move(reading);
  co_return CommandResult::value(std::move(json));
}

// A missing page name fails before page_ready is called; a text that page_ready itself returns
// becomes the failure.
runtime::Task<CommandResult> run_page_ready(Road& road, nlohmann::json args, std::string) {
  std::optional<std::string> error;
  auto page = required(text_argument(args, "page"), "page_ready", "page", error);
  if (error) co_return CommandResult::failure(*error);
  auto noting = page_ready(road, std::move(*page));
  const auto failed = co_await std::move(noting);
  co_return from(failed);
}

runtime::Task<CommandResult> run_dorvel_ready(Road& road, nlohmann::json, std::string) {
  auto readying = dorvel_ready(road);
  const auto failed = co_await std::move(readying);
  co_return from(failed);
}

// The heartbeat gives no result, so the page gets null once the task has finished.
runtime::Task<CommandResult> run_dorvel_heartbeat(Road& road, nlohmann::json, std::string) {
  auto beating = dorvel_heartbeat(road);
  co_await std::move(beating);
  co_return CommandResult::null();
}

runtime::Task<CommandResult> run_dorvel_page_stopped(Road& road, nlohmann::json, std::string) {
  auto stopping = dorvel_page_stopped(road);
  co_await std::move(stopping);
  co_return CommandResult::null();
}

// The line must be a string; anything else is answered with the argument error and nothing is
// logged.
CommandResult run_dorvel_log(Road&, const nlohmann::json& args, std::string_view) {
  std::optional<std::string> error;
  auto line = required(text_argument(args, "line"), "dorvel_log", "line", error);
  if (error) return CommandResult::failure(*error);
  dorvel_log(*line);
  return CommandResult::null();
}

// Each row fills the one function pointer that fits its mode and leaves the other null: plain
// functions for main_thread, coroutines for task. A new row must keep the mode and the pointer in
// step.
constexpr CommandRow command_rows[] = {
    {"current_cards", RunMode::task, nullptr, run_current_cards},
    {"mark_card_painted", RunMode::main_thread, run_mark_card_painted, nullptr},
    {"decide", RunMode::task, nullptr, run_decide},
    {"answer_question", RunMode::task, nullptr, run_answer_question},
    {"current_sessions", RunMode::task, nullptr, run_current_sessions},
    {"page_ready", RunMode::task, nullptr, run_page_ready},
    {"dorvel_ready", RunMode::task, nullptr, run_dorvel_ready},
    {"dorvel_heartbeat", RunMode::task, nullptr, run_dorvel_heartbeat},
    {"dorvel_page_stopped", RunMode::task, nullptr, run_dorvel_page_stopped},
    {"dorvel_log", RunMode::main_thread, run_dorvel_log, nullptr},
};

}  // namespace

// The span leads into a table with static storage, so it stays valid for the whole run.
std::span<const CommandRow> road_commands() { return command_rows; }

// Names must match exactly, and null means that no road command has this name. A found row lives
// as long as the program.
const CommandRow* road_command(std::string_view name) {
  for (const auto& row : command_rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// True for the labels in dorvel_labels except the main Dorvel window's own. A label outside that
// list gives false as well, so decide and answer_question do not refuse it on this ground.
bool is_mirror_window(std::string_view window) {
  for (const auto label : sessions::dorvel_labels) {
    if (label != app_config::window_label::dorvel && label == window) return true;
  }
  return false;
}

}  // namespace tamboa::app
