/*
 * Checks scale_volume on small waves built by hand with the helpers from wave_bytes.hpp. The first
 * test covers the arithmetic and the bytes that must survive around the samples; the second covers
 * buffers in which no samples can be found, which must come back as they were. Both run through
 * tables whose first field names the case in a failure.
 */
#include "desktop/native/sound/scale_volume.hpp"

#include <gtest/gtest.h>

#include "desktop/native/sound/tests/wave_bytes.hpp"

namespace tamboa::sound {
namespace {

using namespace testing;

TEST(ScaleVolume, SamplesAndTheBytesAroundThem) {
  struct Case {
    const char* what;
    Bytes wave;
    std::uint8_t volume;
    Bytes expected;
  };
  // The two ends of the 16-bit range, where a product kept in 16 bits would overflow.
  const Bytes two = samples({32767, -32768});
  // A complete chunk of tag, size and four nonzero bytes, so scaling that ran past the data would
  // change it.
  const Bytes c2pa = Bytes{'C', '2', 'P', 'A', 4, 0, 0, 0, 0x10, 0x27, 0xf0, 0xd8};
  // At 60, -32768 gives -19660.8 and becomes -19660; at 50, -3 gives -1.5 and becomes -1, where
  // rounding down would give -2.
  const Case cases[] = {
      {"full scale at 60", riff({pcm_format(), {"data", 4, two}}), 60,
       riff({pcm_format(), {"data", 4, samples({19660, -19660})}})},
      {"truncation toward zero at 50", riff({pcm_format(), {"data", 4, samples({-3, 3})}}), 50,
       riff({pcm_format(), {"data", 4, samples({-1, 1})}})},
      {"100 changes nothing", riff({pcm_format(), {"data", 4, two}}), 100, riff({pcm_format(), {"data", 4, two}})},
      {"above 100 counts as 100", riff({pcm_format(), {"data", 4, two}}), 255, riff({pcm_format(), {"data", 4, two}})},
      {"0 is silence", riff({pcm_format(), {"data", 4, two}}), 0, riff({pcm_format(), {"data", 4, samples({0, 0})}})},
      {"an odd data size keeps its last byte", riff({pcm_format(), {"data", 5, samples({1000, -1000}) + Bytes{0x7f}}}),
       10, riff({pcm_format(), {"data", 5, samples({100, -100}) + Bytes{0x7f}}})},
      {"a chunk of odd size is skipped with its pad byte",
       riff({{"LIST", 3, Bytes{'a', 'b', 'c', 0}}, {"data", 4, samples({200, -200})}}), 50,
       riff({{"LIST", 3, Bytes{'a', 'b', 'c', 0}}, {"data", 4, samples({100, -100})}})},
      {"a data chunk longer than the buffer scales what is there",
       riff({pcm_format(), {"data", 1000, samples({400, -400}) + Bytes{0x55}}}), 25,
       riff({pcm_format(), {"data", 1000, samples({100, -100}) + Bytes{0x55}}})},
      {"the chunks after the data stay", riff({pcm_format(), {"data", 4, two}}) + c2pa, 60,
       riff({pcm_format(), {"data", 4, samples({19660, -19660})}}) + c2pa},
      {"the format chunk is not read", riff({{"fmt ", 16, Bytes(16, 0)}, {"data", 2, samples({8})}}), 50,
       riff({{"fmt ", 16, Bytes(16, 0)}, {"data", 2, samples({4})}})},
  };
  for (const Case& c : cases) {
    // The RIFF size counts the whole file, so compare after the size field.
    Bytes got = scale_volume(c.wave, c.volume);
    // Stops the test on a wrong length, since the loop below indexes both buffers.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (int i = 4; i < 8; ++i) got[i] = c.expected[i];
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(ScaleVolume, WhatIsNoWaveWithSamplesComesBackUnchanged) {
  struct Case {
    const char* what;
    Bytes wave;
  };
  const Bytes loud = samples({30000, -30000});
  Bytes cut = riff({pcm_format(), {"data", 4, loud}});
  // 12 bytes of file head, 24 of format chunk (8 of header, 16 of body) and 5 of the 8 header
  // bytes that follow.
  cut.resize(12 + 24 + 5);  // ends inside the data chunk's header
  // The junk chunk claims 0xffffffff bytes, so the real data chunk behind it must not be reached,
  // even by a sum that wraps around.
  const Case cases[] = {
      {"another head", riff({pcm_format(), {"data", 4, loud}}, "RIFX")},
      {"another form", riff({pcm_format(), {"data", 4, loud}}, "RIFF", "AVI ")},
      {"no data chunk", riff({pcm_format(), {"LIST", 4, loud}})},
      {"ends inside a chunk header", cut},
      {"a chunk size past any end", riff({{"junk", 0xffffffffu, loud}, {"data", 4, loud}})},
      {"shorter than a head", Bytes{'R', 'I', 'F', 'F', 0, 0}},
      {"empty", Bytes{}},
  };
  // Volume 10 would visibly change the loud samples if they were scaled by mistake.
  for (const Case& c : cases) EXPECT_EQ(scale_volume(c.wave, 10), c.wave) << c.what;
}

}  // namespace
}  // namespace tamboa::sound
