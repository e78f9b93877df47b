/*
 * Converts computed pixel values to 32-bit integers and checks scale factors, so that odd input
 * ends in a defined value instead of undefined behaviour. The functions hold no state and do not
 * depend on each other's order.
 */
#include "desktop/native/dorvel/pixels.hpp"

#include <cmath>
#include <limits>

namespace tamboa::place {

std::int32_t round_i32(double value) {
  // Not a number fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  // Tested before the cast, because converting a double outside the integer's range is undefined.
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::uint32_t round_u32(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r <= 0) return 0;
  if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(r);
}

std::int32_t sat_add(std::int32_t a, std::int32_t b) {
  // Added in 64 bits, where two 32-bit values cannot overflow.
  const std::int64_t s = static_cast<std::int64_t>(a) + b;
  if (s > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (s < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(s);
}

std::int32_t sat_sub(std::int32_t a, std::int32_t b) {
  const std::int64_t s = static_cast<std::int64_t>(a) - b;
  if (s > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (s < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(s);
}

// A scale of 1.5 is kept, 0.75 becomes 1.
double usable_scale(double scale) { return std::isfinite(scale) && scale >= 1 ? scale : 1; }

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

// Unlike usable_scale this keeps values below 1, so 0.75 stays 0.75.
double window_scale(std::optional<double> scale) { return scale && positive_finite(*scale) ? *scale : 1; }

}  // namespace tamboa::place
