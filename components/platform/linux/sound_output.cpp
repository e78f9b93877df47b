/*
 * Plays a block of 16-bit little-endian samples through PulseAudio's simple interface and returns
 * when they have been heard or something failed. An empty Failure means success; otherwise it
 * holds the reason as text.
 */
#include "platform/sound_output.hpp"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <string>

namespace tamboa::platform {

Failure play_pcm(const PcmFormat& format, std::span<const std::uint8_t> samples, std::string_view stream_name) {
  pa_sample_spec sample{};
  sample.format = PA_SAMPLE_S16LE;
  sample.rate = format.rate;
  sample.channels = format.channels;
  // Also refuses zero channels, which would make the remainder below divide by zero.
  if (pa_sample_spec_valid(&sample) == 0) return std::string("the sound's format cannot be played");
  const std::size_t frame = 2u * format.channels;
  // The stream takes whole frames only: 10 bytes of stereo have 4-byte frames, so 8 are played.
  const std::size_t length = samples.size() - samples.size() % frame;
  const std::string name(stream_name);
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "Tam Boa", PA_STREAM_PLAYBACK, nullptr, name.c_str(), &sample, nullptr,
                                    nullptr, &error);
  if (stream == nullptr) return std::string(pa_strerror(error));
  Failure failed;
  // Drain waits for the buffered sound; without it the free below would cut the end off.
  if (length > 0 && pa_simple_write(stream, samples.data(), length, &error) < 0) {
    failed = std::string(pa_strerror(error));
  } else if (pa_simple_drain(stream, &error) < 0) {
    failed = std::string(pa_strerror(error));
  }
  pa_simple_free(stream);
  return failed;
}

}  // namespace tamboa::platform
