#pragma once
// The pet's page commands as rows of the one command model; the router
// joins them. The account commands (pet_screen, pet_choose, pet_opened,
// pet_stats, pet_equip, pet_unlock, feed_link) run their body as one job
// on the blocking pool and answer "err.background" when that job ends
// without a result; pet_note_share, bond_plan and bond_notice run on the
// main thread within the call.
#include "desktop/native/ipc/command.hpp"
#include "desktop/native/pet/pet_record.hpp"

#include <span>

namespace tamboa::pet {

std::span<const ipc::Command<PetRecord>> pet_commands();

}  // namespace tamboa::pet
