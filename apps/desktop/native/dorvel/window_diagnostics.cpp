/*
 * Logs what state the Dorvel windows are in and measures whether the main one has painted. Shell
 * events enter through window_event, which writes a line and, after a map, focus or state change,
 * strips a caption that has come back. paint_check gathers one picture from several sides: the
 * native window, the captured screen pixels, the webview and a script that the page answers
 * itself. paint_check_thread_main only waits and posts that check to the main loop twice. The
 * caption counter, the labels and the strip flag live in the shell's record, shared with the
 * attribute code.
 */
#include "desktop/native/dorvel/window_diagnostics.hpp"

#include "bridge/diag/log_writer.hpp"
#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "platform/shell/page_transport.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tamboa::pointer {
namespace {

// Width in pixels of the border that sample_pixels takes as background and leaves out of its
// count.
constexpr std::int32_t ring = 4;
// Aimed-for number of ring pixels to sort; the whole-number step can let through up to nearly
// twice as many.
constexpr std::int64_t ring_samples = 8000;
constexpr int changed_at = 48;
// Equal to the ring width, so the ring of a capture lies just outside the window and the counted
// inside is the window itself. The two have to change together.
constexpr std::int32_t grow = 4;
// Limits on the captured area, growth included. A side of 9 is the least that leaves a pixel
// inside two 4-pixel borders, and a window of up to 1592 x 992 still fits.
constexpr std::int32_t min_side = 9, max_width = 1600, max_height = 1000;
constexpr std::size_t title_limit = 256;

std::string bit(bool on) { return on ? "1" : "0"; }

// Writes left, top, right and bottom, not a size: a 300x40 rectangle at 10,20 becomes
// 10,20,310,60. The sums saturate instead of overflowing.
std::string edges(const shell::Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(place::sat_add(r.x, r.width)) + "," +
         std::to_string(place::sat_add(r.y, r.height));
}

// At most `title_limit` bytes, not cutting a character in two.
std::string short_title(const std::string& title) {
  if (title.size() <= title_limit) return title;
  // The byte at `end` is the first one dropped. While it is a UTF-8 continuation byte the cut
  // moves back: a three-byte character starting at byte 255 is left out whole, giving 255 bytes.
  std::size_t end = title_limit;
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xc0) == 0x80) --end;
  return title.substr(0, end);
}

// Both logs: the window log within the budget, and dorvel.log always.
void paint_line(const std::string& text) {
  diag::budgeted_window_line(text);
  diag::append_log(diag::LogFile::dorvel, text);
}

// Null marks a kind that gets no line; window_event returns on it before event_line builds a
// string from the name.
const char* event_name(shell::WindowEventKind kind) {
  switch (kind) {
    case shell::WindowEventKind::mapped:
      return "map";
    case shell::WindowEventKind::focused:
    case shell::WindowEventKind::unfocused:
      return "focus";
    case shell::WindowEventKind::state_changed:
      return "window-state";
    case shell::WindowEventKind::moved:
    case shell::WindowEventKind::resized:
      return "configure";
    default:
      return nullptr;
  }
}

std::string event_line(place::DorvelShell& d, const shell::WindowEvent& e) {
  const std::string head = std::string("wnd msg=") + event_name(e.kind);
  switch (e.kind) {
    case shell::WindowEventKind::moved:
    case shell::WindowEventKind::resized: {
      std::string line = head + " what=" + (e.kind == shell::WindowEventKind::moved ? "move" : "size");
      // The rectangle is asked of the display server when the line is written, so it may already
      // be newer than the event.
      const auto r = d.screen.server_rect(e.label);
      if (!r) return line + " x=missing y=missing cx=missing cy=missing";
      return line + " x=" + std::to_string(r->x) + " y=" + std::to_string(r->y) + " cx=" + std::to_string(r->width) +
             " cy=" + std::to_string(r->height);
    }
    case shell::WindowEventKind::focused:
      return head + " in=1";
    case shell::WindowEventKind::unfocused:
      return head + " in=0";
    default:
      return head;
  }
}

}  // namespace

bool pointer_log_on() { return diag::window_log_enabled(); }

void log_caption(place::DorvelShell& d, std::string_view line) {
  if (!pointer_log_on()) return;
  // Numbered from 1, and counted only while the log is on, so the numbers run on without gaps for
  // lines that were held back.
  const std::uint64_t n = d.record.caption_lines.fetch_add(1) + 1;
  diag::window_log_line("caption n=" + std::to_string(n) + " " + std::string(line));
}

// Looks the native handle up in window_labels and returns its label, or an empty string for a
// window that was not recorded. It writes nothing itself.
std::string log_window_message(const place::DorvelShell& d, std::uint64_t handle) {
  return d.record.window_labels.with([&](const auto& labels) {
    for (const auto& [h, label] : labels) {
      if (h == handle) return label;
    }
    return std::string();
  });
}

// An unknown answer counts as no caption, so a window the shell cannot tell about is not stripped.
bool has_caption(place::DorvelShell& d, std::string_view label) {
  return place::is_dorvel_label(label) && d.screen.has_caption(label).value_or(false);
}

void enum_own_windows(place::DorvelShell& d, std::string_view reason) {
  if (!pointer_log_on()) return;
  const auto windows = d.screen.own_windows();
  if (!windows) return;
  std::vector<std::string> listed, captions;
  for (const shell::OwnWindow& w : *windows) {
    const std::string label = log_window_message(d, w.id);
    const std::string title = short_title(w.title);
    const std::string common = "reason=" + std::string(reason) + " label=" + label + " title=" + title +
                               " rect=" + edges(w.rect) + " popup=" + bit(w.popup) + " above=" + bit(w.above);
    listed.push_back("windows " + common + " caption=" + bit(w.caption));
    // A window without a recorded label can still count as ours, by its title and by being wider
    // than tall.
    const bool ours = place::is_dorvel_label(label) ||
                      ((title == "Tam Boa" || title == "Tam Boa · Settings") && w.rect.width > w.rect.height);
    if (w.rect.width > 0 && w.rect.height > 0 && w.caption && ours) {
      captions.push_back(common + " hwnd=" + std::to_string(static_cast<std::int64_t>(w.id)));
    }
  }
  // The listing is held to the log budget; the caption lines go through log_caption, which numbers
  // them instead.
  for (const std::string& line : listed) diag::budgeted_window_line(line);
  for (const std::string& line : captions) log_caption(d, line);
}

void window_event(place::DorvelShell& d, const shell::WindowEvent& event) {
  if (!place::is_dorvel_label(event.label)) return;
  if (event.kind == shell::WindowEventKind::pressed) {
    // A popup never takes the focus from a click; the line says whether
    // the open panel would have let it.
    if (diag::take_window_log_line()) {
      diag::window_log_line(d.record.open.load() ? "path=mouseactivate reply=default"
                                                 : "path=mouseactivate reply=noactivate");
    }
    return;
  }
  const char* name = event_name(event.kind);
  if (name == nullptr) return;
  if (pointer_log_on()) diag::window_log_line(event_line(d, event));
  // Moves and resizes are logged but do not lead to a caption check.
  const bool after =
      event.kind == shell::WindowEventKind::mapped || event.kind == shell::WindowEventKind::focused ||
      event.kind == shell::WindowEventKind::unfocused || event.kind == shell::WindowEventKind::state_changed;
  // The busy flag keeps events raised during a strip from starting another. This part does not
  // depend on the log: a caption is stripped with logging off too.
  if (!after || d.record.frame_strip_busy.load() || !has_caption(d, event.label)) return;
  const auto handle = d.screen.native_id(event.label);
  log_caption(d, "label=" + event.label + " msg=" + name +
                     " hwnd=" + (handle ? std::to_string(static_cast<std::int64_t>(*handle)) : "missing"));
  place::strip_window_frame(d, event.label);
}

// Takes the median colour of the border ring as background and counts the inner pixels that differ
// from it. Rows must be packed at four bytes a pixel; the fourth byte is ignored, and the order of
// the other three does not matter to the sum.
std::optional<std::int64_t> sample_pixels(std::span<const std::uint8_t> rows, std::uint32_t width,
                                          std::uint32_t height) {
  // Widened first, because a product of 32-bit sides could wrap and let a short buffer through the
  // check.
  const std::int64_t w = width, h = height;
  if (static_cast<std::uint64_t>(rows.size()) < static_cast<std::uint64_t>(w * h * 4)) return std::nullopt;
  // For 1600 x 1000 this is 1,600,000 - 1592 * 992 = 20,736 ring pixels, and 20,736 / 8000 gives a
  // step of 2. The floor of 1 keeps the remainder below from dividing by zero on small images.
  const std::int64_t ring_count = w * h - (w - 2 * ring) * (h - 2 * ring);
  const std::int64_t step = std::max<std::int64_t>(1, ring_count / ring_samples);
  const auto at = [&](std::int64_t x, std::int64_t y) { return rows.data() + (y * w + x) * 4; };
  const auto in_ring = [&](std::int64_t x, std::int64_t y) {
    return x < ring || y < ring || x >= w - ring || y >= h - ring;
  };
  std::array<std::vector<std::uint8_t>, 3> sampled;
  std::int64_t k = 0;
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      if (!in_ring(x, y)) continue;
      // k advances on ring pixels only, so the step spreads the samples along the ring and not
      // over the whole image.
      if (k++ % step != 0) continue;
      for (int c = 0; c < 3; ++c) sampled[c].push_back(at(x, y)[c]);
    }
  }
  // Happens when a side is 0: with no pixels there is no background to compare with.
  if (sampled[0].empty()) return std::nullopt;
  std::array<int, 3> background{};
  for (int c = 0; c < 3; ++c) {
    std::sort(sampled[c].begin(), sampled[c].end());
    // Taken per channel. Stray colours covering less than half of the samples leave the middle
    // value within the background's own range, where an average would shift.
    background[c] = sampled[c][sampled[c].size() / 2];
  }
  std::int64_t changed = 0;
  for (std::int64_t y = ring; y < h - ring; ++y) {
    for (std::int64_t x = ring; x < w - ring; ++x) {
      const std::uint8_t* p = at(x, y);
      int diff = 0;
      // Against a background of 10,20,30 a pixel 26,36,45 sums to 16 + 16 + 15 = 47 and is not
      // counted; 26,36,46 reaches 48 and is.
      for (int c = 0; c < 3; ++c) diff += std::abs(static_cast<int>(p[c]) - background[c]);
      if (diff >= changed_at) ++changed;
    }
  }
  return changed;
}

// The number goes in as plain digits and needs no quoting. The page posts its line back as a
// dorvel_log command with the same t, which ties it to the native lines; without the pet element
// its fields read missing.
std::string paint_check_script(std::uint32_t t) {
  // Noted at the start, counted for 500 ms, sent once: a page that paints
  // no frames still answers, with raf=0.
  return "(function(){var t=" + std::to_string(t) +
         ";var start=performance.now();var el=document.querySelector('.desk-pet');"
         "var rect='0,0,0,0',op='missing',vis='missing',disp='missing';"
         "if(el){var r=el.getBoundingClientRect();rect=[r.x,r.y,r.width,r.height].map(Math.round).join(',');"
         "var cs=getComputedStyle(el);op=cs.opacity||'missing';vis=cs.visibility||'missing';"
         "disp=cs.display||'missing';}"
         "var docvis=document.visibilityState||'missing';var raf=0,rafAt=0,sent=false;"
         "function frame(ts){if(sent)return;raf++;rafAt=ts;requestAnimationFrame(frame);}"
         "requestAnimationFrame(frame);"
         "setTimeout(function(){sent=true;var line='paint-check t='+t+' rect='+rect+' opacity='+op+"
         "' visibility='+vis+' display='+disp+' vis='+docvis+' raf='+raf+' raf_at='+Math.round(rafAt)+"
         "' now='+Math.round(performance.now())+' pet='+(el?1:0);"
         "var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.tamboa;"
         "if(h)h.postMessage(JSON.stringify({id:0,cmd:'dorvel_log',args:{line:line}}));},"
         "Math.max(0,500-(performance.now()-start)));})();";
}

// The lines of one run share t. A part that cannot be read is logged as missing, none or -1, and
// the remaining parts still run.
void paint_check(place::DorvelShell& d, std::uint32_t t) {
  const std::string_view label = place::main_dorvel_label;
  if (!d.windows.exists(label)) return;
  const std::string at = " t=" + std::to_string(t);
  const auto handle = d.screen.native_id(label);
  const auto rect = handle ? d.screen.server_rect(label) : std::nullopt;

  if (!handle) {
    paint_line("paint-native" + at + " visible=missing through=missing alpha=none rect=missing");
  } else {
    const auto passes = d.screen.input_passes(label);
    const auto alpha = d.screen.opacity(label);
    paint_line("paint-native" + at + " visible=" + bit(d.windows.is_visible(label).value_or(false)) +
               " through=" + (passes ? bit(*passes) : "missing") +
               " alpha=" + (alpha ? std::to_string(*alpha) : "none") + " rect=" + (rect ? edges(*rect) : "missing"));
  }

  // -1 says no count was made: no rectangle, a size out of limits, or a failed capture. 0 says the
  // pixels were read and none differed.
  std::int64_t n = -1;
  if (rect) {
    // A 328x40 window at 100,0 is captured as 336x48 from 96,-4.
    const std::int32_t left = place::sat_sub(rect->x, grow), top = place::sat_sub(rect->y, grow);
    const std::int32_t right = place::sat_add(place::sat_add(rect->x, rect->width), grow);
    const std::int32_t bottom = place::sat_add(place::sat_add(rect->y, rect->height), grow);
    // The edges may have saturated, so their difference is taken in 64 bits and checked against
    // the limits before it is narrowed to int.
    const std::int64_t w = static_cast<std::int64_t>(right) - left, h = static_cast<std::int64_t>(bottom) - top;
    if (w >= min_side && w <= max_width && h >= min_side && h <= max_height) {
      const shell::Rect area{left, top, static_cast<int>(w), static_cast<int>(h)};
      if (const auto pixels = d.screen.capture(area)) {
        n = sample_pixels(pixels->rgba, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)).value_or(-1);
      }
    }
  }
  paint_line("paint-pixels n=" + std::to_string(n) + at);

  const auto web = d.windows.webview_state(label);
  paint_line("paint-webview" + at + " visible=" + (web ? bit(web->visible) : "missing") +
             " bounds=" + (web && web->bounds ? edges(*web->bounds) : "missing"));

  d.windows.emit_all("dorvel-paint-check", std::to_string(t));
  d.windows.evaluate_script(label, paint_check_script(t));
}

// Blocks for the whole of times.second, so it belongs on a thread of its own; the checks
// themselves run on the main loop. The posted calls hold a bare pointer, so the shell must still
// exist when the loop reaches them.
void paint_check_thread_main(place::DorvelShell& d, PaintCheckTimes times) {
  place::DorvelShell* side = &d;
  std::this_thread::sleep_for(times.first);
  d.loop.run_on_main([side] { paint_check(*side, 150); });
  // Both times count from the start: with 150 ms and 1000 ms this waits the remaining 850 ms. The
  // t values posted are fixed labels and do not follow `times`.
  std::this_thread::sleep_for(times.second - times.first);
  d.loop.run_on_main([side] { paint_check(*side, 1000); });
}

}  // namespace tamboa::pointer
