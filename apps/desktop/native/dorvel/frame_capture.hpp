#pragma once
// Pictures of the screen under the Dorvel window while it is dragged and
// just after the drop, for the pointer log: a "pet-frames" thread takes
// 40 samples 100 ms apart, each one window-log line and one PNG file in
// the log folder's pet-frames folder (0700, files 0600). At most 60
// captures a run; nothing at all while the pointer log is off.
#include "desktop/native/dorvel/dorvel_shell.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::pointer {

enum class CaptureKind : std::uint8_t { drag, drop };

struct FrameCapture {
  std::filesystem::path folder;
  std::uint32_t number = 0;
  CaptureKind kind = CaptureKind::drop;
};

// "12-300.png" for a drop, "12-drag-300.png" for a drag.
std::string frame_file_name(const FrameCapture& capture, unsigned ms);

// Main thread.
void frame_capture_start(place::DorvelShell& d, CaptureKind kind);
// The capture thread's body.
void frame_dump_thread(place::DorvelShell& d, FrameCapture capture);

// An 8-bit RGBA PNG, not interlaced, created 0600 without following a
// link; an error text when it could not be written.
std::optional<std::string> write_rgba_png(const std::filesystem::path& file, int width, int height,
                                          const std::uint8_t* rgba);

}  // namespace tamboa::pointer
