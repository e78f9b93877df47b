/*
 * Opens a private XCB connection and turns the raw XInput events queued on it into two results: a
 * flag for left presses that stays set until it is read, and a call to the activity handler. The
 * constructor leaves connection_ null when the server cannot be reached or offers less than XInput
 * 2.2, and the public calls then do nothing or answer false. The polling call left_pressed() and
 * the GLib source set up by watch() empty the same queue through report(), so a press read by the
 * source waits in the flag for the next poll, and activity read by a poll still reaches the
 * handler.
 */
#include "platform/shell/gtk/xi_raw_clicks.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tamboa::shell::gtk {

struct RawClicks::Connection {
  xcb_connection_t* c = nullptr;
  std::uint8_t opcode = 0;
  xcb_window_t root = 0;
  bool left = false;
  // The wish for motion events; it can be set before watch(), which then applies it.
  bool motion = false;
  // 0 while no GLib source is installed.
  guint source = 0;
  std::function<void(bool)> handler;
};

namespace {

// Raw events go to the root window only, and come whatever holds a grab.
// Watched: buttons and keys pressed or let go, and the motion when asked.
void select_raw(xcb_connection_t* c, xcb_window_t root, bool watched, bool motion) {
  struct {
    // The request reads the mask words straight after the header, so bits must follow head; the 1
    // in the header's initialiser announces one 32-bit word.
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
  if (watched) {
    mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                 XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
  }
  if (watched && motion) mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
  // A selection replaces the client's earlier one for the same device, so the mask has to hold the
  // full set each time.
  xcb_input_xi_select_events(c, root, 1, &mask.head);
}

}  // namespace

RawClicks::RawClicks(const std::string& display) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
  if (c == nullptr) return;
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
  // The reply is freed below; the extension data belongs to XCB and must not be.
  xcb_input_xi_query_version_reply_t* version =
      ext != nullptr && ext->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
                                     : nullptr;
  const bool usable = version != nullptr && (version->major_version > 2 ||
                                             (version->major_version == 2 && version->minor_version >= 2));
  std::free(version);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (!usable || it.rem == 0) {
    xcb_disconnect(c);
    return;
  }
  select_raw(c, it.data->root, false, false);
  // Without the flush the selection could sit in the output buffer, and presses would go unseen
  // until something else sent it.
  xcb_flush(c);
  connection_ = std::make_unique<Connection>();
  connection_->c = c;
  connection_->opcode = ext->major_opcode;
  connection_->root = it.data->root;
}

RawClicks::~RawClicks() {
  if (!connection_) return;
  // The source holds a plain pointer to this object and polls the connection's descriptor, so it
  // goes before both.
  if (connection_->source != 0) g_source_remove(connection_->source);
  xcb_disconnect(connection_->c);
}

// Needs a connection. Anything besides motion decides the result for the whole batch: motion, key,
// motion gives other.
RawClicks::Came RawClicks::drain() {
  Came came = Came::nothing;
  while (xcb_generic_event_t* e = xcb_poll_for_event(connection_->c)) {
    bool motion = false;
    if ((e->response_type & 0x7f) == XCB_GE_GENERIC) {
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
      // Generic event numbers are counted per extension, so the opcode has to match as well.
      if (ge->extension == connection_->opcode && ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS &&
          reinterpret_cast<const xcb_input_raw_button_press_event_t*>(e)->detail == 1) {
        connection_->left = true;
      }
      motion = ge->extension == connection_->opcode && ge->event_type == XCB_INPUT_RAW_MOTION;
    }
    if (!motion) came = Came::other;
    else if (came == Came::nothing) came = Came::motion;
    std::free(e);
  }
  return came;
}

void RawClicks::report() {
  const Came came = drain();
  if (came != Came::nothing && connection_->handler) connection_->handler(came == Came::motion);
}

bool RawClicks::left_pressed() {
  if (!connection_) return false;
  // Whatever else came counts as activity for the watcher.
  report();
  return std::exchange(connection_->left, false);
}

bool RawClicks::watch(std::function<void(bool)> handler) {
  if (!connection_) return false;
  connection_->handler = std::move(handler);
  // A later call only swaps the handler; the selection and the source stay as they are.
  if (connection_->source != 0) return true;
  select_raw(connection_->c, connection_->root, true, connection_->motion);
  // Top-level windows coming, going, moving or restacking; the active
  // window and the other root properties.
  const std::uint32_t root_events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Event masks are kept per client, so this leaves the window manager's own selection on the root
  // alone.
  xcb_change_window_attributes(connection_->c, connection_->root, XCB_CW_EVENT_MASK, &root_events);
  xcb_flush(connection_->c);
  connection_->source = g_unix_fd_add(
      xcb_get_file_descriptor(connection_->c), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<RawClicks*>(data);
        // A broken connection would keep the descriptor ready and wake the loop endlessly. Zeroing
        // source keeps the destructor from removing it a second time.
        if (xcb_connection_has_error(self->connection_->c) != 0) {
          self->connection_->source = 0;
          return G_SOURCE_REMOVE;
        }
        self->report();
        return G_SOURCE_CONTINUE;
      },
      this);
  return true;
}

void RawClicks::watch_motion(bool on) {
  if (!connection_ || connection_->motion == on) return;
  connection_->motion = on;
  if (connection_->source == 0) return;
  select_raw(connection_->c, connection_->root, true, on);
  xcb_flush(connection_->c);
  // The flush may have read events that the descriptor no longer shows.
  report();
}

}  // namespace tamboa::shell::gtk
