// The paint check's changed-pixel count over captured rows.
#include "desktop/native/dorvel/window_diagnostics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tamboa::pointer {
namespace {

struct Image {
  std::uint32_t w, h;
  std::vector<std::uint8_t> bytes;
  Image(std::uint32_t width, std::uint32_t height, std::uint8_t b, std::uint8_t g, std::uint8_t r)
      : w(width), h(height), bytes(std::size_t{width} * height * 4) {
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      bytes[i] = b;
      bytes[i + 1] = g;
      bytes[i + 2] = r;
    }
  }
  void paint(std::uint32_t x0, std::uint32_t y0, std::uint32_t cw, std::uint32_t ch, std::uint8_t b, std::uint8_t g,
             std::uint8_t r) {
    for (std::uint32_t y = y0; y < y0 + ch; ++y) {
      for (std::uint32_t x = x0; x < x0 + cw; ++x) {
        std::uint8_t* p = bytes.data() + (std::size_t{y} * w + x) * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    }
  }
};

TEST(SamplePixels, CountsInnerPixelsThatDifferFromTheBorderRingBy48OrMore) {
  Image flat(20, 20, 10, 20, 30);
  EXPECT_EQ(sample_pixels(flat.bytes, 20, 20), 0);

  Image block(20, 20, 10, 20, 30);
  block.paint(6, 6, 5, 3, 200, 200, 200);
  EXPECT_EQ(sample_pixels(block.bytes, 20, 20), 15);

  // 47 apart over the three channels is the same colour; 48 is changed.
  Image near(20, 20, 100, 100, 100);
  near.paint(4, 4, 2, 1, 147, 100, 100);
  near.paint(10, 10, 1, 1, 116, 116, 116);
  EXPECT_EQ(sample_pixels(near.bytes, 20, 20), 1);

  // The ring itself never counts, and a few odd ring pixels do not move
  // the median background.
  Image ring(20, 20, 0, 0, 0);
  ring.paint(0, 0, 20, 1, 255, 255, 255);
  ring.paint(5, 5, 1, 1, 255, 255, 255);
  EXPECT_EQ(sample_pixels(ring.bytes, 20, 20), 1);

  // A window painted all over a light page: everything inside differs
  // from the dark surroundings.
  Image painted(30, 12, 0, 0, 0);
  painted.paint(4, 4, 22, 4, 240, 240, 240);
  EXPECT_EQ(sample_pixels(painted.bytes, 30, 12), 88);
}

TEST(SamplePixels, AShortBufferOrNoPixelsGiveNothing) {
  Image img(20, 20, 1, 2, 3);
  EXPECT_EQ(sample_pixels(std::span(img.bytes).first(img.bytes.size() - 1), 20, 20), std::nullopt);
  EXPECT_EQ(sample_pixels({}, 0, 0), std::nullopt);
  // All ring, nothing inside.
  Image small(8, 8, 1, 2, 3);
  EXPECT_EQ(sample_pixels(small.bytes, 8, 8), 0);
}

TEST(SamplePixels, ALargeRingIsSampledEveryNthPixel) {
  // 1600 x 1000: 20,736 ring pixels, every 2nd sampled; a third of the
  // ring another colour still leaves the median on the background.
  Image img(1600, 1000, 50, 50, 50);
  img.paint(0, 0, 1600, 2, 250, 250, 250);
  img.paint(100, 100, 10, 10, 250, 250, 250);
  EXPECT_EQ(sample_pixels(img.bytes, 1600, 1000), 100);
}

}  // namespace
}  // namespace tamboa::pointer
