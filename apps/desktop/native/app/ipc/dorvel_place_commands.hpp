#pragma once
// The router's rows for the commands of the Dorvel window's place: each
// runs the place's own command of the same name (dorvel::dorvel_commands)
// once the router has read its arguments.
#include "desktop/native/app/ipc/command.hpp"

namespace tamboa::ipc {

// display_screens, set_hit_rects: on the main thread.
Answer run_dorvel_command(Call& call);
// set_dorvel_bounds: the page's request is also kept as the requested
// bounds and the placed size as the current ones, which the main start and
// a summons place with.
runtime::Task<Answer> set_dorvel_bounds(Call& call);

}  // namespace tamboa::ipc
