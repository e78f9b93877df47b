#pragma once
// What the pet's commands reach the rest of the program through: the
// blocking pool, the way out to the Dorvel windows, and the account
// requests' seams. Made once by the application run (tests make their
// own); each seam left empty does nothing.
#include "account/pet/pet_request.hpp"
#include "platform/runtime/task.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tamboa::pet {

struct PetRecord {
  // Where the commands' file and network work runs.
  runtime::Executor blocking;
  // Emits the event with its JSON payload to every Dorvel window, the main
  // one first, leaving out a copy still being created.
  std::function<void(std::string_view event, const std::string& payload)> to_dorvel_windows;
  account::PetAccess access;
};

}  // namespace tamboa::pet
