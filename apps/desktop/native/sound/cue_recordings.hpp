#pragma once
// The cue sounds the program carries: one row per cue name with its wave
// file in each pack; "chirp" names the same file in both. The table is
// written at build time by recordings/ and lives in read-only data.
#include <cstdint>
#include <span>
#include <string_view>

namespace tamboa::sound {

struct CueRecordings {
  std::string_view name;
  std::span<const std::uint8_t> minimal;
  std::span<const std::uint8_t> soft;
};

extern const std::span<const CueRecordings> cue_recordings;

}  // namespace tamboa::sound
