#include "platform/shell/gtk/xi_raw_clicks.hpp"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <cstdlib>

namespace tamboa::shell::gtk {

struct RawClicks::Connection {
  xcb_connection_t* c = nullptr;
  std::uint8_t opcode = 0;
};

RawClicks::RawClicks(const std::string& display) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
  if (c == nullptr) return;
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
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
  // Raw events go to the root window only, and come whatever holds a grab.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
  xcb_input_xi_select_events(c, it.data->root, 1, &mask.head);
  xcb_flush(c);
  connection_ = std::make_unique<Connection>(Connection{c, ext->major_opcode});
}

RawClicks::~RawClicks() {
  if (connection_) xcb_disconnect(connection_->c);
}

bool RawClicks::left_pressed() {
  if (!connection_) return false;
  bool seen = false;
  while (xcb_generic_event_t* e = xcb_poll_for_event(connection_->c)) {
    if ((e->response_type & 0x7f) == XCB_GE_GENERIC) {
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
      if (ge->extension == connection_->opcode && ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS &&
          reinterpret_cast<const xcb_input_raw_button_press_event_t*>(e)->detail == 1) {
        seen = true;
      }
    }
    std::free(e);
  }
  return seen;
}

}  // namespace tamboa::shell::gtk
