/*
 * Checks the embedded cue table through cue_wav: which names and packs it knows, how large and how
 * distinct the files are, and whether they are valid waves. Two tests go beyond the lookup: one
 * runs a cue with an appended chunk through scale_volume, the other writes every file to a
 * temporary folder and lets a Python child process read them. Where the tests compare data
 * pointers instead of bytes, they prove that two lookups return the same storage.
 */
#include "desktop/native/sound/cue_wav.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/native/sound/scale_volume.hpp"
#include "desktop/native/sound/tests/wave_bytes.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::sound {
namespace {

using testing::Bytes;

// The cues that differ between the packs. The chirp is left out because both packs share it, so
// tests that loop over this list add it separately.
constexpr std::array<const char*, 9> names = {"done",    "error",    "denied",    "allowed",    "offline",
                                              "started", "question", "needs-you", "usage-limit"};

Bytes bytes_of(std::span<const std::uint8_t> view) { return Bytes(view.begin(), view.end()); }

TEST(CueWav, EveryNameInEveryPackAndTheFileSizes) {
  struct Case {
    const char* cue;
    std::size_t minimal;
    std::size_t soft;
  };
  // Whole files without a trailing chunk: 44 bytes of head, two per sample.
  const Case cases[] = {
      {"done", 57644, 86444},        {"error", 57644, 91244},     {"denied", 57644, 57644},
      {"allowed", 57644, 38444},     {"offline", 57644, 86444},   {"started", 57644, 43244},
      {"question", 57644, 67244},    {"needs-you", 57644, 67244}, {"usage-limit", 57644, 96044},
      {"chirp", 1964, 1964},
  };
  // A size follows from length and rate. The soft done cue lasts 0.9 s at 48000 Hz: 43200 samples,
  // 86400 bytes, 86444 with the head. The chirp has 0.12 s at 8000 Hz: 960 samples, so 1964 bytes.
  // Changing a cue's length in the generator means changing its number here.
  for (const Case& c : cases) {
    const auto minimal = cue_wav(c.cue, "minimal");
    const auto soft = cue_wav(c.cue, "soft");
    ASSERT_TRUE(minimal && soft) << c.cue;
    EXPECT_EQ(minimal->size(), c.minimal) << c.cue;
    EXPECT_EQ(soft->size(), c.soft) << c.cue;
  }
}

TEST(CueWav, PacksAndNamesCompareByteForByte) {
  const auto soft_done = cue_wav("done", "soft");
  const auto minimal_done = cue_wav("done", "minimal");
  ASSERT_TRUE(soft_done && minimal_done);
  // The two packs must have separate storage first, or the pointer comparison below could not tell
  // which pack was returned.
  EXPECT_NE(soft_done->data(), minimal_done->data());
  // Whatever is not exactly "minimal" gets the soft pack, the empty string included; a wrong pack
  // is no error.
  for (const char* pack : {"Minimal", " minimal", "minimal ", "glass", ""}) {
    const auto got = cue_wav("done", pack);
    ASSERT_TRUE(got) << pack;
    EXPECT_EQ(got->data(), soft_done->data()) << "\"" << pack << "\" is the soft pack";
  }
  // Unlike a pack, a name has no fallback. The underscore form fails too, since the cue is spelled
  // with a hyphen.
  for (const char* name : {"Done", " done", "done ", "chime", "", "needs_you"}) {
    EXPECT_FALSE(cue_wav(name, "soft")) << "\"" << name << "\"";
    EXPECT_FALSE(cue_wav(name, "minimal")) << "\"" << name << "\"";
  }
  const auto chirp = cue_wav("chirp", "minimal");
  ASSERT_TRUE(chirp);
  for (const char* pack : {"soft", "glass", "", "Minimal"}) {
    const auto got = cue_wav("chirp", pack);
    ASSERT_TRUE(got) << pack;
    EXPECT_EQ(got->data(), chirp->data()) << "one chirp, pack \"" << pack << "\"";
  }
}

// Nine names in two packs and one chirp make 19. The chirp is added once, because a second copy
// would equal the first and fail the comparison.
TEST(CueWav, TheNineteenSoundsAreDistinct) {
  std::vector<Bytes> sounds;
  for (const char* name : names) {
    sounds.push_back(bytes_of(*cue_wav(name, "minimal")));
    sounds.push_back(bytes_of(*cue_wav(name, "soft")));
  }
  sounds.push_back(bytes_of(*cue_wav("chirp", "soft")));
  ASSERT_EQ(sounds.size(), 19u);
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    for (std::size_t k = i + 1; k < sounds.size(); ++k) EXPECT_NE(sounds[i], sounds[k]) << i << " and " << k;
  }
}

// A cue as a file that carries a content-credentials chunk after its
// samples: scaling walks to the data chunk and leaves the rest alone.
TEST(CueWav, AScaledCopyKeepsATrailingChunkByteForByte) {
  // The lookup gives a view of the embedded bytes, so the test extends a copy.
  Bytes file = bytes_of(*cue_wav("done", "soft"));
  const std::size_t samples_end = file.size();
  Bytes credentials{'C', '2', 'P', 'A'};
  testing::put32(credentials, 5758);
  // The payload varies from byte to byte, so a shifted or scaled trailing chunk would not compare
  // equal.
  for (int i = 0; i < 5758; ++i) credentials.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  file.insert(file.end(), credentials.begin(), credentials.end());
  // The RIFF size leaves out the tag and the size field itself, hence minus 8; it is patched in at
  // offset 4, low byte first. The whole file is 86444 + 8 + 5758 = 92210 bytes.
  const std::uint32_t riff_size = static_cast<std::uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riff_size >> (8 * i));
  ASSERT_EQ(file.size(), 92210u) << "the size of such a file with its credentials";

  const Bytes scaled = scale_volume(file, 60);
  ASSERT_EQ(scaled.size(), file.size());
  EXPECT_EQ(Bytes(scaled.begin() + samples_end, scaled.end()), credentials);
  // Without this check, a scaler that returned its input unchanged would pass the one above.
  EXPECT_NE(Bytes(scaled.begin() + 44, scaled.begin() + samples_end), Bytes(file.begin() + 44, file.begin() + samples_end));
  EXPECT_EQ(scale_volume(file, 100), file);
}

// Python's own wave reader over every embedded file: rate, channels,
// sample width, and the length within 10 ms.
TEST(CueWav, EveryFileReadsAsMonoSixteenBitWaveOfItsLength) {
  const auto folder = tamboa::testing::make_temp_folder("cues");
  ASSERT_FALSE(folder.empty());
  for (const char* name : names) {
    for (const char* pack : {"minimal", "soft"}) {
      const auto wave = *cue_wav(name, pack);
      // The stream is a temporary, so the file is flushed and closed at the end of the statement,
      // before Python opens it.
      std::ofstream(folder / (std::string(pack) + "-" + name + ".wav"), std::ios::binary)
          .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
    }
  }
  const auto chirp = *cue_wav("chirp", "soft");
  std::ofstream(folder / "chirp.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(chirp.data()), static_cast<std::streamsize>(chirp.size()));

  const std::string check = R"(
import sys, wave, os
folder = sys.argv[1]
expected = {
  "chirp": (8000, 0.12),
  "soft-done": (48000, 0.9), "soft-error": (48000, 0.95), "soft-denied": (48000, 0.6),
  "soft-allowed": (48000, 0.4), "soft-offline": (48000, 0.9), "soft-started": (48000, 0.45),
  "soft-question": (48000, 0.7), "soft-needs-you": (48000, 0.7), "soft-usage-limit": (48000, 1.0),
}
for name in ["done", "error", "denied", "allowed", "offline", "started", "question", "needs-you", "usage-limit"]:
  expected["minimal-" + name] = (48000, 0.6)
problems = []
for key, (rate, seconds) in sorted(expected.items()):
  with wave.open(os.path.join(folder, key + ".wav"), "rb") as w:
    got = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype())
    length = w.getnframes() / w.getframerate()
    frames = w.readframes(w.getnframes())
  if got != (1, 2, rate, "NONE"):
    problems.append(f"{key}: {got}")
  if abs(length - seconds) > 0.010:
    problems.append(f"{key}: {length:.4f} s, not {seconds} s")
  if len(frames) != w.getnframes() * 2:
    problems.append(f"{key}: {len(frames)} sample bytes")
print("\n".join(problems) if problems else f"{len(expected)} files read")
)";
  // With -c the folder becomes sys.argv[1]. The script prints the problems it finds and still
  // exits with 0, so the comparison of its output is what catches a wrong format or length; the
  // exit code catches a file that the wave module refuses to open.
  const auto result = tamboa::testing::run_child({.argv = {"/usr/bin/python3", "-c", check, folder.string()}, .env = {}, .stdin_bytes = {}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "19 files read\n") << result.err;
  // EXPECT above lets a failed check reach this cleanup, and the error_code overload keeps a
  // failed removal from throwing.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace tamboa::sound
