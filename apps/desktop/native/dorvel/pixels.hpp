#pragma once
// Pixel arithmetic of the Dorvel window: rounding half away from zero with
// saturation at the 32-bit limits (not a number gives 0), saturating sums,
// and the two scale rules.
#include <cstdint>
#include <optional>

namespace tamboa::place {

std::int32_t round_i32(double value);
std::uint32_t round_u32(double value);
std::int32_t sat_add(std::int32_t a, std::int32_t b);
std::int32_t sat_sub(std::int32_t a, std::int32_t b);

// A display's usable scale: finite and at least 1, else 1.
double usable_scale(double scale);
// A window's scale: positive and finite, else 1.
double window_scale(std::optional<double> scale);
bool positive_finite(double value);

}  // namespace tamboa::place
