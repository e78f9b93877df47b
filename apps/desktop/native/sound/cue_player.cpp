/*
 * Plays each cue on a detached thread and keeps the counts that limit how many run together. A
 * call claims a place under the lock, starts the thread, and the thread gives the place back once
 * its sound has ended or failed. Lines for the log are built under the lock but written after it
 * is let go. The threads hold the shared state themselves, so they may outlive the CuePlayer.
 */
#include "desktop/native/sound/cue_player.hpp"

#include <pthread.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/sound/wave_chunks.hpp"
#include "platform/sound_output.hpp"

namespace tamboa::sound {

// The options are filled in by the constructor before any thread exists and only read afterwards,
// so they need no lock; the counts below them do.
struct CuePlayer::Shared {
  PlayerOptions options;
  // Held only to count; never while a sound plays or a thread starts.
  mutable std::mutex mutex;
  std::size_t playing = 0;
  std::uint64_t started = 0;
  std::uint64_t dropped = 0;
  std::chrono::steady_clock::time_point first_drop{};
  bool told_unavailable = false;
};

namespace {

using Shared = CuePlayer::Shared;

std::string dropped_line(std::uint64_t count, std::size_t most) {
  return "sound dropped=" + std::to_string(count) + " (at most " + std::to_string(most) + " cues play at once)";
}

// The gathered drops' line, when there are any; under the lock.
std::optional<std::string> take_drops(Shared& s) {
  if (s.dropped == 0) return std::nullopt;
  std::string line = dropped_line(s.dropped, s.options.most_at_once);
  s.dropped = 0;
  return line;
}

// Room for one more cue, or the drop counted; the line to write when a
// second of drops has gathered.
bool claim(Shared& s, std::optional<std::string>& line) {
  std::lock_guard held(s.mutex);
  if (s.playing < s.options.most_at_once) {
    ++s.playing;
    ++s.started;
    return true;
  }
  const auto now = s.options.now();
  // The window opens at the first drop, not at the last line. Drops at 0, 400 and 1000 ms give one
  // line with a count of 3 at the third, unless a cue ends earlier and writes them out.
  if (s.dropped == 0) s.first_drop = now;
  ++s.dropped;
  if (now - s.first_drop >= s.options.drop_window) line = take_drops(s);
  return false;
}

void release(Shared& s) {
  std::optional<std::string> line;
  {
    std::lock_guard held(s.mutex);
    --s.playing;
    // A cue's end writes out gathered drops whatever their age, so the last ones of a burst need
    // no further drop to be logged.
    line = take_drops(s);
  }
  if (line) s.options.log(*line);
}

void play_and_release(const std::shared_ptr<Shared>& s, std::span<const std::uint8_t> wave) {
  pthread_setname_np(pthread_self(), "sound-cue");
  const platform::Failure failed = s->options.play_wave(wave);
  if (failed) {
    bool first = false;
    {
      std::lock_guard held(s->mutex);
      // Swapping the flag under the lock lets just one of several cues failing together write the
      // line.
      first = !std::exchange(s->told_unavailable, true);
    }
    if (first) s->options.log("sound unavailable: " + *failed);
  }
  release(*s);
}

template <class Body>
bool start(const std::shared_ptr<Shared>& s, Body body) {
  std::optional<std::string> line;
  // The place is taken before the thread starts, so callers arriving together cannot pass the
  // limit.
  const bool room = claim(*s, line);
  if (line) s->options.log(*line);
  if (!room) return false;
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (...) {
    {
      // No thread will run to undo the claim, so it is undone here: the cue no longer counts as
      // started, and release frees its place.
      std::lock_guard held(s->mutex);
      --s->started;
    }
    release(*s);
    return false;
  }
}

}  // namespace

platform::Failure play_wave_on_server(std::span<const std::uint8_t> wave) {
  const auto format = wave_format(wave);
  const auto data = find_chunk(wave, "data");
  if (!format || !data || format->encoding != 1 || format->bits != 16 || format->channels < 1 ||
      format->channels > 2) {
    return std::nullopt;  // nothing it could play; as a refused file, silence
  }
  return platform::play_pcm({format->rate, static_cast<std::uint8_t>(format->channels)},
                            wave.subspan(data->start, data->size), "cue");
}

CuePlayer::CuePlayer(PlayerOptions options) : shared_(std::make_shared<Shared>()) {
  if (!options.play_wave) options.play_wave = play_wave_on_server;
  if (!options.log) options.log = [](std::string_view line) { diag::append_log(diag::LogFile::dorvel, line); };
  if (!options.now) options.now = [] { return std::chrono::steady_clock::now(); };
  shared_->options = std::move(options);
}

bool CuePlayer::play(std::vector<std::uint8_t> wave) {
  return start(shared_, [s = shared_, wave = std::move(wave)] { play_and_release(s, wave); });
}

// Only the view is captured, so the bytes must stay valid until the detached thread has finished
// with them.
bool CuePlayer::play_embedded(std::span<const std::uint8_t> wave) {
  return start(shared_, [s = shared_, wave] { play_and_release(s, wave); });
}

std::size_t CuePlayer::playing() const {
  std::lock_guard held(shared_->mutex);
  return shared_->playing;
}

std::uint64_t CuePlayer::started() const {
  std::lock_guard held(shared_->mutex);
  return shared_->started;
}

}  // namespace tamboa::sound
