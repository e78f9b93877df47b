#pragma once
// Plays sound on the desktop's sound server (on Linux its PulseAudio
// server, which PipeWire desktops also serve).
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/result.hpp"

namespace tamboa::platform {

// Signed 16-bit little-endian samples, interleaved by channel.
struct PcmFormat {
  std::uint32_t rate = 48000;
  std::uint8_t channels = 1;
};

// Plays the samples and returns once they have played: it blocks its
// thread for the sound's length, so callers run it on a thread of its own.
// A trailing part frame is left out. The failure text when no server takes
// the sound (none running, refused, a format it cannot play).
Failure play_pcm(const PcmFormat& format, std::span<const std::uint8_t> samples, std::string_view stream_name);

}  // namespace tamboa::platform
