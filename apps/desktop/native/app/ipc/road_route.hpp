#pragma once
// The router's bodies for the card, decision, session and page-signal
// commands: each finds its command in the road's table by the call's name
// and runs it on the program's road, after the router has checked the
// arguments.
#include "desktop/native/app/ipc/command.hpp"

namespace tamboa::ipc {

Answer road_main(Call& call);
runtime::Task<Answer> road_task(Call& call);

}  // namespace tamboa::ipc
