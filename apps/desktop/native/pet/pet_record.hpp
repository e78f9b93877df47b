#pragma once
// What the pet's commands reach the rest of the program through: the
// blocking pool, the way out to the Dorvel windows, the account
// requests' seams, the bond notices and the feed site. Made once by the application run (tests make their
// own); each seam left empty does nothing.
#include "account/pet/pet_request.hpp"
#include "desktop/native/pet/bond_notice.hpp"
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
  // The bond notices on the desktop; none: bond_notice answers false.
  bond::NoticeBoard* notices = nullptr;
  // The feed site's host that starts every feed link.
  std::string feed_host;
};

}  // namespace tamboa::pet
