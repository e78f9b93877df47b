/*
 * Draws the tray icon in memory as RGBA pixels. tray_picture puts the three shape tests to the
 * pixels in a fixed layering: the square bounds the picture, the cat lies on it in near-black, and
 * the eyes are holes that let the orange through.
 */
#include "desktop/native/app/app_setup.hpp"

namespace tamboa::app {
namespace {

constexpr int side = 32;

// Clamps the point to 6..25 on both axes and measures the distance to that: (0, 0) gives 72 > 36
// and is cut off, (0, 6) gives 36 and stays.
bool in_rounded_square(int x, int y) {
  constexpr int r = 6;
  const int cx = x < r ? r : (x > side - 1 - r ? side - 1 - r : x);
  const int cy = y < r ? r : (y > side - 1 - r ? side - 1 - r : y);
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= r * r;
}

// The cat's face: a round head with two pointed ears.
bool in_cat(int x, int y) {
  const int dx = x - 16, dy = y - 18;
  if (dx * dx + dy * dy <= 81) return true;
  // Ears: triangles rising from the head's upper edge.
  for (int ear : {9, 23}) {
    const int top = 5;
    if (y >= top && y <= 13) {
      // The half-width grows from 1 at y = 5 to 5 at y = 13, where the ear has merged into the
      // head.
      const int half = (y - top) / 2 + 1;
      if (x >= ear - half && x <= ear + half) return true;
    }
  }
  return false;
}

bool in_eye(int x, int y) {
  for (int eye : {12, 20}) {
    const int dx = x - eye, dy = y - 17;
    if (dx * dx + 2 * dy * dy <= 3) return true;
  }
  return false;
}

}  // namespace

shell::TrayPicture tray_picture() {
  shell::TrayPicture picture{side, side, std::vector<std::uint8_t>(side * side * 4, 0)};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      auto* px = &picture.rgba[(y * side + x) * 4];
      // Skipped pixels keep the zeros of the buffer, so the corners are fully transparent.
      if (!in_rounded_square(x, y)) continue;
      std::uint8_t r = 0xF2, g = 0x8C, b = 0x28;  // orange
      if (in_cat(x, y) && !in_eye(x, y)) r = g = b = 0x10;
      px[0] = r, px[1] = g, px[2] = b, px[3] = 0xFF;
    }
  }
  return picture;
}

}  // namespace tamboa::app
