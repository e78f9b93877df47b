/*
 * Turns the finished flag and an environment value into the page's opening step; whatever cannot
 * be read as a number falls back to step 1.
 */
#include "desktop/native/onboard/onboard_step.hpp"

#include <cstdlib>
#include <string>

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/onboard/setup_flag.hpp"
#include "platform/text.hpp"

namespace tamboa::onboard {
namespace {

std::optional<unsigned> small_number(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the value at 2559 or less, so a long run of digits cannot
    // overflow.
    if (value > 255) return std::nullopt;
  }
  return value;
}

}  // namespace

int step_from(bool setup_finished, std::optional<std::string_view> variable) {
  if (setup_finished || !variable) return 1;
  if (text::valid_utf8(*variable) != *variable) return 1;
  const auto number = small_number(text::trim(*variable));
  if (!number) return 1;
  // 0 is raised to 1 and 9 is lowered to 4, while 256 was already refused above and gives 1.
  if (*number < 1) return 1;
  return *number > 4 ? 4 : static_cast<int>(*number);
}

int onboard_step() {
  const auto folder = diag::config_dir();
  const bool finished = folder && setup_finished(*folder);
  const char* raw = std::getenv("TAM_BOA_ONBOARD_STEP");
  return step_from(finished, raw ? std::optional<std::string_view>(raw) : std::nullopt);
}

}  // namespace tamboa::onboard
