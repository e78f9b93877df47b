/*
 * Defines the two page flags, both false at process start.
 */
#include "desktop/native/app/road/page_flags.hpp"

namespace tamboa::app {

std::atomic<bool> DORVEL_PAGE_LIVE{false};
std::atomic<bool> SELFTEST_PAUSED{false};

}  // namespace tamboa::app
