// The private Secret Service lives for the whole test binary.
#include "pet_account_fixture.hpp"

namespace {
const auto* const keyring_environment =
    ::testing::AddGlobalTestEnvironment(new tamboa::pet_test::KeyringEnvironment);
}
