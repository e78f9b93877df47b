// The frame captures of a drag under the pointer log: the files an
// independent PNG reader accepts, their modes, the lines, and the cap.
#include "desktop/native/dorvel/frame_capture.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamboa::pointer {
namespace {

// Reads a PNG with Python's zlib and struct only: the chunk CRCs, the
// header, and every row of the inflated image data, unfiltered. Prints
// "<width>x<height> type=<colour type> depth=<bits> alpha=<min alpha>".
constexpr const char* png_reader = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, idat, head = 8, b'', None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    crc, = struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])
    assert zlib.crc32(kind + body) == crc, 'crc'
    if kind == b'IHDR': head = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h, depth, ctype, comp, filt, inter = head
assert inter == 0, 'interlaced'
raw = zlib.decompress(idat)
stride = w * 4
assert len(raw) == h * (1 + stride), 'rows'
prev, alphas = bytearray(stride), []
for r in range(h):
    kind, line = raw[r * (1 + stride)], bytearray(raw[r * (1 + stride) + 1:(r + 1) * (1 + stride)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b, c = prev[i], (prev[i - 4] if i >= 4 else 0)
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        else: assert kind == 0, 'filter'
    alphas += line[3::4]
    prev = line
print('%dx%d type=%d depth=%d alpha=%d' % (w, h, ctype, depth, min(alphas)))
)";

// Queues the capture threads instead of starting them, so a test decides when the pictures are
// taken and can change the window in between. Pictures go under the temporary configuration
// folder, the lines to a pointer log beside it.
class FrameCaptures : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    shell::WindowRecord r;
    r.label = "dorvel";
    r.popup = true;
    ASSERT_FALSE(windows.create_window(r));
    ASSERT_TRUE(screen.place_above("dorvel", {100, 100, 30, 20}));
    // The scale of 1.5 comes back in the lines as monitor=A+144, which is 96 × 1.5.
    screen.set_displays(std::vector<shell::ScreenDisplay>{{"A", {0, 0, 1920, 1080}, {}, 1.5}}, 0);
    pointer_log = home / "pointer.log";
    ::setenv("TAM_BOA_POINTER_LOG", pointer_log.c_str(), 1);
    // Three frames, 1 ms apart in real time. The names and the ms field still count in steps of
    // 100, so the frames are 0, 100 and 200.
    d.record.frame_timings = {3, std::chrono::milliseconds(1)};
    d.seams.start_thread = [this](std::function<void()> job) {
      jobs.push_back(std::move(job));
      return true;
    };
  }

  // Runs the capture threads started so far, here.
  void run_captures() {
    // Takes the queue away before running it, so a job that started another would not change the
    // list being walked.
    auto now = std::move(jobs);
    // A moved-from vector has no promised content; the clear makes the later size and empty checks
    // reliable.
    jobs.clear();
    for (auto& job : now) job();
  }
  std::string log() { return testing::read_bytes(pointer_log); }
  std::filesystem::path frames() { return config / "logs" / "pet-frames"; }
  std::string read_png(const std::filesystem::path& file) {
    testing::ChildSpec spec;
    // After -c the next argument is the script, and the file path becomes its sys.argv[1].
    spec.argv = {"/usr/bin/python3", "-c", png_reader, file.string()};
    const auto result = testing::run_child(spec);
    // A failed assert in the script ends Python with a non-zero code, and its message arrives in
    // err.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }

  std::filesystem::path pointer_log;
  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  shell::FakeScreenShell screen{windows};
  place::DorvelShell d{loop, windows, screen, {}};
  std::vector<std::function<void()>> jobs;
};

// A drag is numbered one above the drops so far without raising the count, and the drop that
// follows takes that number, so both are 1. The numbers are fixed when the capture starts: both
// jobs run after the count has gone up, and the drag's files still begin with 1.
TEST_F(FrameCaptures, ADragAndItsDropWritePrivatePicturesOfTheWindowsSize) {
  frame_capture_start(d, CaptureKind::drag);
  frame_capture_start(d, CaptureKind::drop);
  ASSERT_EQ(jobs.size(), 2u);
  run_captures();
  EXPECT_EQ(d.record.frame_capture_count.load(), 1u);
  // The folder and the pictures are open to their owner alone, as they show what was on the
  // screen.
  EXPECT_EQ(testing::mode_of(frames()), 0700u);
  for (const char* name : {"1-drag-0.png", "1-drag-100.png", "1-drag-200.png", "1-0.png", "1-100.png", "1-200.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::mode_of(frames() / name), 0600u);
    // Type 6 with depth 8 is RGB with alpha at one byte per channel. The smallest alpha is 255, so
    // no pixel is see-through; the line break comes from Python's print.
    EXPECT_EQ(read_png(frames() / name), "30x20 type=6 depth=8 alpha=255\n");
  }
  EXPECT_FALSE(std::filesystem::exists(frames() / "1-300.png"));
  const std::string lines = log();
  // The rectangle is written with its edges: 100 + 30 = 130 and 100 + 20 = 120.
  EXPECT_NE(lines.find("frame drop=1 kind=drop ms=100 rect=100,100,130,120 ex=0x0 topmost_order=0 monitor=A+144 "
                       "visible=0 iconic=0 cloaked=missing"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("frame drop=1 kind=drag ms=200 rect=100,100,130,120"), std::string::npos) << lines;
}

// topmost_order is 1 when the window found under the middle is the Dorvel window itself, otherwise
// the other window's name with blanks and tabs turned into underscores, and 0 when there is none
// to name.
TEST_F(FrameCaptures, TheWindowUnderTheMiddleAndAWindowThatIsGone) {
  screen.set_window_at(shell::WindowAtPoint{*screen.native_id("dorvel"), "x"});
  frame_capture_start(d, CaptureKind::drop);
  run_captures();
  EXPECT_NE(log().find("ms=0 rect=100,100,130,120 ex=0x0 topmost_order=1 "), std::string::npos) << log();
  screen.set_window_at(shell::WindowAtPoint{99, "Some Terminal\tApp"});
  frame_capture_start(d, CaptureKind::drop);
  run_captures();
  EXPECT_NE(log().find("frame drop=2 kind=drop ms=0 rect=100,100,130,120 ex=0x0 topmost_order=Some_Terminal_App "),
            std::string::npos)
      << log();
  // The other window is still set at the point, yet the line says 0: without a rectangle there is
  // no middle to look under. The drop is numbered 3 all the same, and its last frame is still
  // logged.
  windows.destroy_window("dorvel");
  frame_capture_start(d, CaptureKind::drop);
  run_captures();
  EXPECT_NE(log().find("frame drop=3 kind=drop ms=200 rect=missing ex=missing topmost_order=0 monitor=none+0 visible=0 "
                       "iconic=0 cloaked=missing"),
            std::string::npos)
      << log();
  EXPECT_FALSE(std::filesystem::exists(frames() / "3-0.png"));
}

// The size stops the picture but not the line, which still gives the full rectangle.
TEST_F(FrameCaptures, AWindowTooLargeGivesLinesWithoutFiles) {
  ASSERT_TRUE(screen.place_above("dorvel", {0, 0, 4097, 20}));
  frame_capture_start(d, CaptureKind::drop);
  run_captures();
  EXPECT_NE(log().find("frame drop=1 kind=drop ms=0 rect=0,0,4097,20"), std::string::npos) << log();
  EXPECT_FALSE(std::filesystem::exists(frames() / "1-0.png"));
}

TEST_F(FrameCaptures, SixtyCapturesARunThenOneCapLine) {
  // Stands for 59 drops already made, so the next drag and drop share number 60, the last one
  // allowed.
  d.record.frame_capture_count = 59;
  frame_capture_start(d, CaptureKind::drag);
  ASSERT_EQ(jobs.size(), 1u) << "a drag after 59 drops is number 60";
  run_captures();
  EXPECT_TRUE(std::filesystem::exists(frames() / "60-drag-0.png"));
  frame_capture_start(d, CaptureKind::drop);
  ASSERT_EQ(jobs.size(), 1u);
  run_captures();
  // Counts the entries of the folder; a default directory_iterator is the end.
  const auto files = [&] {
    return std::distance(std::filesystem::directory_iterator(frames()), std::filesystem::directory_iterator());
  };
  const auto before = files();
  frame_capture_start(d, CaptureKind::drag);
  frame_capture_start(d, CaptureKind::drop);
  frame_capture_start(d, CaptureKind::drop);
  EXPECT_TRUE(jobs.empty()) << "the 61st drag and drop and the 62nd drop are capped";
  EXPECT_EQ(files(), before);
  const std::string lines = log();
  // Equal first and last positions mean at most one such line. They would also be equal with none,
  // so the next check is needed.
  EXPECT_EQ(lines.find("frame cap=60"), lines.rfind("frame cap=60")) << "once a run";
  EXPECT_NE(lines.find("frame cap=60"), std::string::npos);
}

// A value of blanks counts as not set: no thread, no number used up and no folder made.
TEST_F(FrameCaptures, WithoutThePointerLogNothingHappens) {
  ::setenv("TAM_BOA_POINTER_LOG", "  ", 1);
  frame_capture_start(d, CaptureKind::drag);
  frame_capture_start(d, CaptureKind::drop);
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(d.record.frame_capture_count.load(), 0u);
  EXPECT_FALSE(std::filesystem::exists(frames()));
}

TEST_F(FrameCaptures, AThreadThatCannotStartIsLogged) {
  // Replaces the queue of the fixture; false reports that the thread did not start.
  d.seams.start_thread = [](std::function<void()>) { return false; };
  frame_capture_start(d, CaptureKind::drop);
  EXPECT_NE(log().find("frame drop=1 kind=drop skip=thread"), std::string::npos) << log();
}

}  // namespace
}  // namespace tamboa::pointer
