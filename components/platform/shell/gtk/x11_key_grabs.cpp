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

// How often the keyboard is read while a key of a chord is down, to see it
// go up also when its release went elsewhere.
constexpr guint down_watch_ms = 50;

// A held key repeats: X sends more presses (with detectable auto-repeat) or
// a release and a press at once (without it). A chord is pressed only when
// its key goes down from up, so one hold decides one card: the keys seen
// down stay listed until the keyboard says they are up.
class X11KeyGrabs : public KeyGrabs {
 public:
  X11KeyGrabs() {
    display_ = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    root_ = DefaultRootWindow(display_);
    num_lock_ = num_lock_mask();
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    gdk_window_add_filter(nullptr, &X11KeyGrabs::filter, this);
  }
  ~X11KeyGrabs() override {
    if (watch_ != 0) g_source_remove(watch_);
    gdk_window_remove_filter(nullptr, &X11KeyGrabs::filter, this);
  }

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
    // A key already held down when the chord is taken was not pressed for it.
    if (key_down(code)) note_down(code);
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

  bool key_down(KeyCode code) const {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    return (static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1u;
  }

  bool listed_down(KeyCode code) const { return std::find(down_.begin(), down_.end(), code) != down_.end(); }

  void note_down(KeyCode code) {
    if (!listed_down(code)) down_.push_back(code);
    if (watch_ == 0) watch_ = g_timeout_add(down_watch_ms, &X11KeyGrabs::watch_down, this);
  }

  // Drops the keys that are up again; true while any is still down.
  bool forget_released() {
    std::erase_if(down_, [this](KeyCode code) { return !key_down(code); });
    return !down_.empty();
  }

  static gboolean watch_down(gpointer data) {
    auto* self = static_cast<X11KeyGrabs*>(data);
    if (self->forget_released()) return G_SOURCE_CONTINUE;
    self->watch_ = 0;
    return G_SOURCE_REMOVE;
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11KeyGrabs*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    if (event->xkey.window != self->root_) return GDK_FILTER_CONTINUE;
    const auto code = static_cast<KeyCode>(event->xkey.keycode);
    const unsigned mask = event->xkey.state & (ControlMask | ShiftMask);
    const auto found = std::find_if(self->held_.begin(), self->held_.end(),
                                    [&](const Held& h) { return h.code == code && h.mask == mask; });
    KeyState state = KeyState::pressed;
    if (event->type == KeyPress) {
      const bool repeat = self->listed_down(code);
      if (found != self->held_.end() || repeat) self->note_down(code);
      if (repeat) return found != self->held_.end() ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
    } else {
      // Without detectable auto-repeat a repeat's release comes while the
      // key is still down.
      if (self->listed_down(code) && self->key_down(code)) {
        return found != self->held_.end() ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
      }
      std::erase(self->down_, code);
      state = KeyState::released;
    }
    if (found == self->held_.end()) return GDK_FILTER_CONTINUE;
    const KeyChord chord = found->chord;
    if (self->handler_) self->handler_(chord, state);
    return GDK_FILTER_REMOVE;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  unsigned num_lock_ = Mod2Mask;
  std::vector<Held> held_;
  std::vector<KeyCode> down_;
  guint watch_ = 0;
  std::function<void(const KeyChord&, KeyState)> handler_;
};

}  // namespace

std::unique_ptr<KeyGrabs> make_key_grabs() { return std::make_unique<X11KeyGrabs>(); }

}  // namespace tamboa::shell::gtk
