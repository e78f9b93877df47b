#pragma once
// Which embedded sound a cue name and a pack name give.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tamboa::sound {

// Names and packs compare byte for byte: only "minimal" selects the
// minimal pack, every other pack text the soft one; "chirp" is one sound
// whatever the pack. None for any other name.
std::optional<std::span<const std::uint8_t>> cue_wav(std::string_view cue, std::string_view pack);

}  // namespace tamboa::sound
