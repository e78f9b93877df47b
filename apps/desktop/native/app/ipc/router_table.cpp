// The program's command table: one row per command whose body exists, in
// name order. A command's row is one line: name, run mode, argument keys in
// reading order, body.
#include "desktop/native/app/ipc/dorvel_place_commands.hpp"
#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/ipc/router_commands.hpp"

#include <array>

namespace tamboa::ipc {
namespace {

using enum ArgKind;
using enum RunMode;

const std::array rows{
    CommandRow{"dismiss_connect", main, {}, &dismiss_connect},
    CommandRow{"display_screens", main, {}, &run_dorvel_command},
    CommandRow{"preview_mode", main, {}, &preview_mode},
    CommandRow{"preview_style", main, {}, &preview_style},
    CommandRow{"reveal_dorvel", main, {}, &reveal_dorvel},
    CommandRow{"set_dorvel_bounds", task, {{"width", number}, {"height", number}, {"floating", boolean}}, nullptr,
               &set_dorvel_bounds},
    CommandRow{"set_dorvel_typing", main, {{"typing", boolean}}, &set_dorvel_typing},
    CommandRow{"set_hit_rects", main, {{"rects", record}}, &run_dorvel_command},
};

}  // namespace

std::span<const CommandRow> command_table() { return rows; }

}  // namespace tamboa::ipc
