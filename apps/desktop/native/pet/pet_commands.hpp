#pragma once
// The pet's page commands (pet_screen, pet_choose, pet_opened, pet_stats)
// as rows of the one command model; the router joins them. Each runs its
// body as one job on the blocking pool and answers "err.background" when
// that job ends without a result.
#include "desktop/native/ipc/command.hpp"
#include "desktop/native/pet/pet_record.hpp"

#include <span>

namespace tamboa::pet {

std::span<const ipc::Command<PetRecord>> pet_commands();

}  // namespace tamboa::pet
