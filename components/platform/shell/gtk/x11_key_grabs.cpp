#include "platform/shell/gtk/x11_key_grabs.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tamboa::shell::gtk {
namespace {

// The chord's key as an X keysym: the letters and Enter, which is all the
// program grabs.
KeySym keysym_of(std::uint8_t key) {
  if (key >= key_a && key < key_a + 26) {
    return XK_a + (key - key_a);
  }
  if (key == key_enter) return XK_Return;
  return NoSymbol;
}

unsigned x_modifiers(std::uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & modifier_control) mask |= ControlMask;
  if (modifiers & modifier_shift) mask |= ShiftMask;
  return mask;
}

struct Held {
  KeyChord chord;
  KeyCode code;
  unsigned mask;
};

int grab_error = 0;
int note_error(Display*, XErrorEvent* event) {
  grab_error = event->error_code;
  return 0;
}

class X11KeyGrabs : public KeyGrabs {
 public:
  X11KeyGrabs() {
    display_ = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    root_ = DefaultRootWindow(display_);
    num_lock_ = num_lock_mask();
    gdk_window_add_filter(nullptr, &X11KeyGrabs::filter, this);
  }
  ~X11KeyGrabs() override { gdk_window_remove_filter(nullptr, &X11KeyGrabs::filter, this); }

  std::optional<std::string> grab(const KeyChord& chord) override {
    if (held(chord)) return std::nullopt;
    const KeySym sym = keysym_of(chord.key);
    if (sym == NoSymbol) return "the key has no X11 form";
    const KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0) return "the key is not on this keyboard";
    const unsigned mask = x_modifiers(chord.modifiers);
    XSync(display_, False);
    grab_error = 0;
    auto* previous = XSetErrorHandler(note_error);
    for (unsigned extra : variants()) XGrabKey(display_, code, mask | extra, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (grab_error != 0) {
      for (unsigned extra : variants()) XUngrabKey(display_, code, mask | extra, root_);
      XFlush(display_);
      return grab_error == BadAccess ? "another program holds the chord" : "the X server refused the grab";
    }
    held_.push_back({chord, code, mask});
    return std::nullopt;
  }

  void release(const KeyChord& chord) override {
    auto found = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.chord == chord; });
    if (found == held_.end()) return;
    for (unsigned extra : variants()) XUngrabKey(display_, found->code, found->mask | extra, root_);
    XFlush(display_);
    held_.erase(found);
  }

  bool held(const KeyChord& chord) const override {
    return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.chord == chord; });
  }

  void set_handler(std::function<void(const KeyChord&, KeyState)> handler) override { handler_ = std::move(handler); }

 private:
  std::array<unsigned, 4> variants() const { return {0u, LockMask, num_lock_, num_lock_ | LockMask}; }

  unsigned num_lock_mask() const {
    const KeyCode code = XKeysymToKeycode(display_, XK_Num_Lock);
    if (code == 0) return Mod2Mask;
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display_);
    for (int m = 0; m < 8; ++m) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[m * map->max_keypermod + k] == code) mask = 1u << m;
      }
    }
    XFreeModifiermap(map);
    return mask != 0 ? mask : Mod2Mask;
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11KeyGrabs*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    if (event->xkey.window != self->root_) return GDK_FILTER_CONTINUE;
    const unsigned mask = event->xkey.state & (ControlMask | ShiftMask);
    for (const auto& h : self->held_) {
      if (h.code == event->xkey.keycode && h.mask == mask) {
        const auto chord = h.chord;
        if (self->handler_) self->handler_(chord, event->type == KeyPress ? KeyState::pressed : KeyState::released);
        return GDK_FILTER_REMOVE;
      }
    }
    return GDK_FILTER_CONTINUE;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  unsigned num_lock_ = Mod2Mask;
  std::vector<Held> held_;
  std::function<void(const KeyChord&, KeyState)> handler_;
};

}  // namespace

std::unique_ptr<KeyGrabs> make_key_grabs() { return std::make_unique<X11KeyGrabs>(); }

}  // namespace tamboa::shell::gtk
