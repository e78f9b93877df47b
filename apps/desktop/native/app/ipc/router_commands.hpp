#pragma once
// The five commands that live in the router itself. Main thread.
#include "desktop/native/app/ipc/command.hpp"

#include <string>

namespace tamboa::ipc {

// A variable's value trimmed of Unicode white space with A-Z lowered; unset
// or not UTF-8 gives "".
std::string preview_word(const char* value);

Answer preview_mode(Call& call);
Answer preview_style(Call& call);
Answer reveal_dorvel(Call& call);
Answer set_dorvel_typing(Call& call);
Answer dismiss_connect(Call& call);

}  // namespace tamboa::ipc
