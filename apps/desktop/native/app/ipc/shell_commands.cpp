/*
 * Answers the pages' "shell:" commands: a fixed table maps each command name to a small function,
 * and run_shell_command looks the name up after checking the configuration, the window shell and
 * the permission grants. The chosen function gets a Context with the caller's label and arguments,
 * reads what it needs and calls the window shell. The window controls act on the calling window's
 * own label; only the emit commands reach other windows.
 */
#include "desktop/native/app/ipc/shell_commands.hpp"

#include <array>

namespace tamboa::ipc {
namespace {

struct Context {
  // The app, the label's text and the arguments belong to the caller of run_shell_command, so a
  // body must not keep them after it returns.
  app::AppHandle& app;
  std::string_view label;
  const nlohmann::json& args;
};

using Body = Answer (*)(Context&);

// A missing key, a value that is no string and arguments that are no object all give nothing; an
// empty string counts as present.
std::optional<std::string> text_field(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The shell's emit calls take the payload as JSON text: {"payload":{"a":1}} gives {"a":1}, a
// string keeps its quotes, and a missing payload becomes null. The replace handler keeps dump from
// throwing on invalid UTF-8.
std::string payload_of(const nlohmann::json& args) {
  if (!args.is_object()) return "null";
  const auto it = args.find("payload");
  return it == args.end() ? "null" : it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Answer app_version(Context& c) { return success(c.app.config->version); }

Answer emit_all(Context& c) {
  const auto event = text_field(c.args, "event");
  if (!event) return failure("invalid args `event` for command `shell:event.emit`: expected a string");
  c.app.windows->emit_all(*event, payload_of(c.args));
  return success();
}

Answer emit_to(Context& c) {
  const auto target = text_field(c.args, "target");
  const auto event = text_field(c.args, "event");
  if (!target) return failure("invalid args `target` for command `shell:event.emitTo`: expected a string");
  if (!event) return failure("invalid args `event` for command `shell:event.emitTo`: expected a string");
  c.app.windows->emit(*target, *event, payload_of(c.args));
  return success();
}

// No answer from the shell counts as not maximized, so the page still gets a boolean.
Answer is_maximized(Context& c) { return success(c.app.windows->is_maximized(c.label).value_or(false)); }

Answer close(Context& c) {
  c.app.windows->request_close(c.label);
  return success();
}

Answer minimize(Context& c) {
  c.app.windows->minimize(c.label);
  return success();
}

Answer toggle_maximize(Context& c) {
  c.app.windows->toggle_maximize(c.label);
  return success();
}

Answer start_dragging(Context& c) {
  c.app.windows->start_drag(c.label);
  return success();
}

struct ShellCommand {
  std::string_view name;
  Body body;
};

// The commands the pages' shell module sends.
constexpr std::array<ShellCommand, 8> commands{{
    {"shell:app.getVersion", &app_version},
    {"shell:event.emit", &emit_all},
    {"shell:event.emitTo", &emit_to},
    {"shell:window.isMaximized", &is_maximized},
    {"shell:window.close", &close},
    {"shell:window.minimize", &minimize},
    {"shell:window.toggleMaximize", &toggle_maximize},
    {"shell:window.startDragging", &start_dragging},
}};

}  // namespace

Answer run_shell_command(app::AppHandle& app, std::string_view label, std::string_view name,
                         const nlohmann::json& args) {
  const std::string refused = "Command " + std::string(name) + " not allowed by ACL";
  if (app.config == nullptr || app.windows == nullptr) return failure(refused);
  // Checked before the lookup, so no body runs for a window without the grant.
  if (auto refusal = app_config::check_shell_command(*app.config, label, name)) return failure(std::move(*refusal));
  for (const ShellCommand& command : commands) {
    if (command.name == name) {
      Context context{app, label, args};
      return command.body(context);
    }
  }
  // Reached by a name that passed the grant check but has no row in the table.
  return failure(refused);
}

}  // namespace tamboa::ipc
