// The program's command table: one row per command whose body exists, in
// name order. A command's row is one line: name, run mode, argument keys in
// reading order, body.
#include "desktop/native/app/ipc/dorvel_place_commands.hpp"
#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/ipc/road_route.hpp"
#include "desktop/native/app/ipc/router_commands.hpp"

#include <array>

namespace tamboa::ipc {
namespace {

using enum ArgKind;
using enum RunMode;

// The body must sit in the slot that fits the mode: a main row fills the first pointer, a task row
// passes nullptr there and fills the second. Rows on road_main or road_task are looked up again by
// name in the road's table, so a name must match there and have a body for the same mode, or the
// call fails. A place command that is not found by name succeeds with null instead. The array's
// size is deduced, so a new row needs no count.
const std::array rows{
    CommandRow{"answer_question", task, {{"id", text}, {"text", text}, {"answers", optional_record}}, nullptr, &road_task},
    CommandRow{"current_cards", task, {}, nullptr, &road_task},
    CommandRow{"current_sessions", task, {}, nullptr, &road_task},
    CommandRow{"decide", task, {{"id", text}, {"choice", text}, {"message", optional_text}}, nullptr, &road_task},
    CommandRow{"dismiss_connect", main, {}, &dismiss_connect},
    CommandRow{"display_screens", main, {}, &run_dorvel_command},
    CommandRow{"dorvel_heartbeat", task, {}, nullptr, &road_task},
    CommandRow{"dorvel_log", main, {{"line", text}}, &road_main},
    CommandRow{"dorvel_page_stopped", task, {}, nullptr, &road_task},
    CommandRow{"dorvel_ready", task, {}, nullptr, &road_task},
    CommandRow{"mark_card_painted", main, {{"id", text}, {"choices", optional_record}}, &road_main},
    CommandRow{"page_ready", task, {{"page", text}}, nullptr, &road_task},
    CommandRow{"preview_mode", main, {}, &preview_mode},
    CommandRow{"preview_style", main, {}, &preview_style},
    CommandRow{"reveal_dorvel", main, {}, &reveal_dorvel},
    CommandRow{"set_dorvel_bounds", task, {{"width", number}, {"height", number}, {"floating", boolean}}, nullptr,
               &set_dorvel_bounds},
    CommandRow{"set_dorvel_typing", main, {{"typing", boolean}}, &set_dorvel_typing},
    CommandRow{"set_hit_rects", main, {{"rects", record}}, &run_dorvel_command},
};

}  // namespace

// The span views the constant array above without copying it, so it stays valid for as long as the
// program runs.
std::span<const CommandRow> command_table() { return rows; }

}  // namespace tamboa::ipc
