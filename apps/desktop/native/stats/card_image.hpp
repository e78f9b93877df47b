#pragma once
// Saving the card image the page painted: Base64 PNG text into one file
// per card format in the configuration folder's "cards" folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace tamboa::card {

inline constexpr std::string_view cards_folder = "cards";
inline constexpr std::size_t base64_min = 32;
inline constexpr std::size_t base64_max = 12'000'000;
inline constexpr std::size_t image_min = 24;
inline constexpr std::size_t image_max = 8'000'000;

// "tam-boa-<format>.png" for "x", "post", "story" or "embed" (trimmed,
// exact case); none for any other word.
std::optional<std::string> card_file_name(std::string_view format);

// The image bytes of the page's text: trimmed, a "data:image/png;base64,"
// prefix dropped, ASCII white space anywhere dropped, then 32 to
// 12,000,000 Base64 characters in groups of four (each group may end in
// padding), decoding to 24 to 8,000,000 bytes that begin with the PNG
// signature. None for anything else.
std::optional<std::vector<std::uint8_t>> card_png_bytes(std::string_view png_base64);

// Writes the image of `format` into <config>/cards (made when missing) and
// gives the file's path; "err.cardSave" as the failure for every refusal
// and failure. Nothing is written unless the format and image are good.
platform::Result<std::filesystem::path> save_card_png(const std::filesystem::path& config, std::string_view format,
                                                      std::string_view png_base64);

}  // namespace tamboa::card
