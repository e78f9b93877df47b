// The program's command table: one row per command whose body exists, in
// name order. A command's row is one line: name, run mode, argument keys in
// reading order, body.
#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/ipc/router_commands.hpp"

#include <array>

namespace tamboa::ipc {
namespace {

using enum ArgKind;
using enum RunMode;

const std::array rows{
    CommandRow{"dismiss_connect", main, {}, &dismiss_connect},
    CommandRow{"preview_mode", main, {}, &preview_mode},
    CommandRow{"preview_style", main, {}, &preview_style},
    CommandRow{"reveal_dorvel", main, {}, &reveal_dorvel},
    CommandRow{"set_dorvel_typing", main, {{"typing", boolean}}, &set_dorvel_typing},
};

}  // namespace

std::span<const CommandRow> command_table() { return rows; }

}  // namespace tamboa::ipc
