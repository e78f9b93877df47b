#pragma once
// System-wide key chords, as the rest of the program sees them. Main thread
// only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tamboa::shell {

inline constexpr std::uint32_t modifier_control = 0x8;
inline constexpr std::uint32_t modifier_shift = 0x200;

// `key` counts the W3C UI Events `code` values from 0 at Backquote: KeyA to
// KeyZ are 19 to 44, Enter is 57.
struct KeyChord {
  std::uint32_t modifiers = 0;
  std::uint8_t key = 0;
  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

inline constexpr std::uint8_t key_a = 19;
inline constexpr std::uint8_t key_enter = 57;

enum class KeyState { pressed, released };

class KeyGrabs {
 public:
  virtual ~KeyGrabs() = default;
  // Takes the chord from every other program; an error text when the
  // system refuses it. Grabbing a held chord again succeeds.
  virtual std::optional<std::string> grab(const KeyChord& chord) = 0;
  // Gives the chord back; nothing when it was not held.
  virtual void release(const KeyChord& chord) = 0;
  virtual bool held(const KeyChord& chord) const = 0;
  // Called on the main thread for each press and release of a held chord.
  virtual void set_handler(std::function<void(const KeyChord&, KeyState)> handler) = 0;
};

}  // namespace tamboa::shell
