/*
 * Takes timed samples of the main window and turns them into log lines and PNG files.
 * frame_capture_start runs first: it gives the capture its number, applies the cap and starts a
 * thread running frame_dump_thread. That thread sleeps to each sample's moment, has sample_on_main
 * fetch the window's state through the main loop, then writes the picture and the line on its own
 * side. The shell object is shared by both threads and is held only by pointer or reference, so it
 * must outlive a running capture.
 */
#include "desktop/native/dorvel/frame_capture.hpp"

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/window_log.hpp"
#include "desktop/native/dorvel/monitors.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "platform/files.hpp"

#include <png.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace tamboa::pointer {
namespace {

constexpr std::uint32_t capture_cap = 60;
constexpr int largest_side = 4096;

const char* kind_word(CaptureKind kind) { return kind == CaptureKind::drag ? "drag" : "drop"; }

std::string head(const FrameCapture& c) {
  return "frame drop=" + std::to_string(c.number) + " kind=" + kind_word(c.kind);
}

// White space becomes "_", and at most the first 64 characters are kept.
std::string class_word(std::string_view name) {
  // Only bytes that start a UTF-8 character are counted, and the loop stops at the 65th start, so
  // a multi-byte character is never cut in half. Replacing white space keeps a name in one piece
  // among the space-separated fields of a log line.
  std::string out;
  std::size_t chars = 0;
  for (unsigned char ch : name) {
    const bool continuation = (ch & 0xC0) == 0x80;
    if (!continuation && ++chars > 64) break;
    out.push_back(std::isspace(ch) ? '_' : static_cast<char>(ch));
  }
  return out;
}

// One sample as the main thread sees it.
struct Sample {
  // While this is false the other fields hold only their defaults, and the dump thread logs the
  // sample as missing.
  bool have_rect = false;
  shell::Rect rect;
  bool visible = false;
  bool through = false;
  std::string topmost = "0";
  std::string monitor = "none";
  double dpi = 96;
  std::optional<shell::ScreenPixels> pixels;
};

// The display holding the window's centre, else the nearest one.
std::pair<std::string, double> nearest_display(shell::ScreenShell& screen, const shell::Rect& r) {
  const place::MonitorList list = place::list_monitors(screen);
  const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
  const place::MonitorEntry* best = nullptr;
  double best_distance = 0;
  for (const place::MonitorEntry& m : list.entries) {
    // Along each axis the distance is 0 inside the display, else the gap to the nearer edge: with
    // x 0 and width 1920, a centre at 2000 gives 80. A display holding the centre therefore scores
    // 0, and the strict comparison below keeps the first one on a tie.
    const double dx = std::max({m.x - cx, 0.0, cx - (m.x + static_cast<double>(m.width))});
    const double dy = std::max({m.y - cy, 0.0, cy - (m.y + static_cast<double>(m.height))});
    const double distance = dx * dx + dy * dy;
    if (best == nullptr || distance < best_distance) {
      best = &m;
      best_distance = distance;
    }
  }
  if (best == nullptr || best->label.empty()) return {"none", 96};
  // The scale is reported as dots per inch on a base of 96, so a usable scale of 1.5 gives 144.
  return {class_word(best->label), 96 * place::usable_scale(best->scale)};
}

Sample take_sample(place::DorvelShell& d) {
  Sample s;
  const std::string label = place::main_dorvel_label;
  if (!d.windows.exists(label)) return s;
  const auto rect = d.screen.server_rect(label);
  if (!rect) return s;
  s.have_rect = true;
  s.rect = *rect;
  s.visible = d.windows.is_visible(label).value_or(false);
  s.through = place::click_through_state(d, label) == place::ClickThrough::on;
  // Sides outside 1 to 4096 get no picture, which bounds the memory of one sample. The point
  // probed below is then the top-left corner instead of the centre.
  const bool in_range = rect->width >= 1 && rect->width <= largest_side && rect->height >= 1 &&
                        rect->height <= largest_side;
  const int px = in_range ? rect->x + rect->width / 2 : rect->x;
  const int py = in_range ? rect->y + rect->height / 2 : rect->y;
  // topmost tells what lies at the probed point: "1" for this window itself, the class name of
  // another window, or "0" when nothing was found or it has no class name.
  if (const auto at = d.screen.window_at(px, py)) {
    const auto own = d.screen.native_id(label);
    if (own && *own == at->id) {
      s.topmost = "1";
    } else if (!at->class_name.empty()) {
      s.topmost = class_word(at->class_name);
    }
  }
  auto [monitor, dpi] = nearest_display(d.screen, *rect);
  s.monitor = std::move(monitor);
  s.dpi = dpi;
  if (in_range) s.pixels = d.screen.capture(*rect);
  return s;
}

std::optional<Sample> sample_on_main(place::DorvelShell& d) {
  // On the main thread the sample is taken directly, since waiting there for the main loop would
  // block the very thread that has to do the work.
  if (d.loop.on_main_thread()) return take_sample(d);
  struct Slot {
    std::mutex mutex;
    std::optional<Sample> sample;
  };
  // The slot is shared because the wait can give up after one second while the queued work may
  // still run: the closure's own reference then keeps the slot alive after this function has
  // returned.
  auto slot = std::make_shared<Slot>();
  const bool done = shell::run_on_main_waiting(
      d.loop,
      [&d, slot] {
        Sample s = take_sample(d);
        std::lock_guard lock(slot->mutex);
        slot->sample = std::move(s);
      },
      std::chrono::seconds(1));
  if (!done) return std::nullopt;
  std::lock_guard lock(slot->mutex);
  return std::move(slot->sample);
}

void write_to_string(png_structp png, png_bytep data, png_size_t length) {
  // The pointer is the string handed to png_set_write_fn, so the encoded file grows in memory.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

std::string frame_file_name(const FrameCapture& capture, unsigned ms) {
  const std::string n = std::to_string(capture.number);
  return capture.kind == CaptureKind::drag ? n + "-drag-" + std::to_string(ms) + ".png"
                                           : n + "-" + std::to_string(ms) + ".png";
}

std::optional<std::string> write_rgba_png(const std::filesystem::path& file, int width, int height,
                                          const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0 || rgba == nullptr) return std::string("no picture");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return std::string("no PNG writer");
  png_infop info = png_create_info_struct(png);
  // Declared before setjmp so that a jump back from libpng does not skip its destructor. Objects
  // with destructors should not be added between setjmp and the last png call.
  std::string bytes;
  // libpng reports an error by jumping back here, so a failure in any of the png calls below ends
  // in this branch, which frees both structures.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return std::string("the PNG could not be made");
  }
  png_set_write_fn(png, &bytes, &write_to_string, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  // The width is widened before multiplying so the row offsets are computed in size_t, not int.
  // Rows are expected without padding, four bytes a pixel.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgba + stride * static_cast<std::size_t>(y)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The file is touched only once the whole picture is encoded, so a failed encoding leaves no
  // partial file.
  if (const std::error_code ec = platform::write_private_file(file.string(), bytes, false)) return ec.message();
  return std::nullopt;
}

void frame_capture_start(place::DorvelShell& d, CaptureKind kind) {
  if (!diag::pointer_log_on()) return;
  std::uint32_t n = 0;
  bool capped = false;
  if (kind == CaptureKind::drop) {
    // A drop takes a new number, while a drag only reads the count and borrows the number the next
    // drop will get. With 11 drops counted, a drag is number 12 and so is the drop that follows
    // it. Both kinds stop at the same point: once 60 drops are counted, the next drag or drop
    // would be 61.
    n = d.record.frame_capture_count.fetch_add(1) + 1;
    capped = n > capture_cap;
  } else {
    const std::uint32_t now = d.record.frame_capture_count.load();
    capped = now > capture_cap - 1;
    n = now + 1;
  }
  if (capped) {
    // The exchange lets the line through once, however many captures are refused later. Its text
    // spells out the value of capture_cap and must change with it.
    if (!d.record.frame_cap_logged.exchange(true)) diag::window_log_line("frame cap=60");
    return;
  }
  FrameCapture capture{{}, n, kind};
  // The log folder, not the desktop: the pictures hold whatever the screen
  // showed behind the window, so they stay private to the user.
  const auto logs = diag::log_dir();
  if (!logs) {
    diag::window_log_line(head(capture) + " skip=no-folder");
    return;
  }
  capture.folder = *logs / "pet-frames";
  place::DorvelShell* shell = &d;
  // The closure owns a copy of the capture, but of the shell it has only the pointer.
  auto job = [shell, capture] {
    pthread_setname_np(pthread_self(), "pet-frames");
    frame_dump_thread(*shell, capture);
  };
  bool started = false;
  if (d.seams.start_thread) {
    started = d.seams.start_thread(job);
  } else {
    // std::thread throws system_error when no thread can be started; that is logged as a skip
    // below, and a drop's number stays used.
    try {
      std::thread(job).detach();
      started = true;
    } catch (const std::system_error&) {
    }
  }
  if (!started) diag::window_log_line(head(capture) + " skip=thread");
}

void frame_dump_thread(place::DorvelShell& d, FrameCapture capture) {
  // A true result means an error here.
  if (platform::create_private_dirs(capture.folder.string())) {
    diag::window_log_line(head(capture) + " skip=mkdir");
    return;
  }
  const dorvel::FrameTimings timings = d.record.frame_timings;
  const auto t0 = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < timings.samples; ++i) {
    const auto offset = timings.spacing * i;
    // The label counts 100 for each sample and is not measured: sample 3 is ms=300 even if it was
    // taken late.
    const unsigned ms = static_cast<unsigned>(100 * i);
    // Each deadline is reckoned from t0, not from the previous sample, so one slow sample does not
    // push back the rest.
    std::this_thread::sleep_until(t0 + offset);
    const std::optional<Sample> s = sample_on_main(d);
    const std::string at = head(capture) + " ms=" + std::to_string(ms);
    // No sample at all means the main thread did not answer in time; one without a rectangle means
    // the window is gone or could not be read. Both still leave a line.
    if (!s || !s->have_rect) {
      diag::window_log_line(at +
                            " rect=missing ex=missing topmost_order=0 monitor=none+0 visible=0 iconic=0 cloaked=missing");
      continue;
    }
    // The picture is kept only if it has exactly the size of the logged rectangle, so the two can
    // be compared pixel for pixel.
    if (s->pixels && s->pixels->width == s->rect.width && s->pixels->height == s->rect.height) {
      // A picture that cannot be written is left out; the line still goes.
      (void)write_rgba_png(capture.folder / frame_file_name(capture, ms), s->pixels->width, s->pixels->height,
                           s->pixels->rgba.data());
    }
    const shell::Rect& r = s->rect;
    // Added in 64 bits because a position near the 32-bit limit plus a size could overflow.
    const std::int64_t right = std::int64_t{r.x} + r.width, bottom = std::int64_t{r.y} + r.height;
    diag::window_log_line(at + " rect=" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                          std::to_string(right) + "," + std::to_string(bottom) + " ex=" +
                          (s->through ? "0x20" : "0x0") + " topmost_order=" + s->topmost + " monitor=" + s->monitor +
                          "+" + std::to_string(place::round_i32(s->dpi)) + " visible=" + (s->visible ? "1" : "0") +
                          " iconic=0 cloaked=missing");
  }
}

}  // namespace tamboa::pointer
