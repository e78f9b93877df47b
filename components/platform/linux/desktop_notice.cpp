#include "platform/desktop_notice.hpp"

#include <libnotify/notify.h>

#include <string>

namespace tamboa::platform {

struct DesktopNotice::Shown {
  NotifyNotification* notification = nullptr;
  ~Shown() {
    if (notification != nullptr) g_object_unref(notification);
  }
};

namespace {

// A server that reads markup in the body would take "<" and "&" of a pet's
// name for tags.
bool reads_markup() {
  GList* caps = notify_get_server_caps();
  bool found = false;
  for (GList* c = caps; c != nullptr; c = c->next) {
    if (std::string_view(static_cast<const char*>(c->data)) == "body-markup") found = true;
  }
  g_list_free_full(caps, g_free);
  return found;
}

std::string plain_body(std::string_view body) {
  const std::string text(body);
  if (!reads_markup()) return text;
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = escaped != nullptr ? escaped : "";
  g_free(escaped);
  return out;
}

constexpr const char* info_icon = "dialog-information";

}  // namespace

DesktopNotice::DesktopNotice(std::string app_name) : app_name_(std::move(app_name)) {}

DesktopNotice::~DesktopNotice() = default;

bool DesktopNotice::show(std::string_view title, std::string_view body, std::chrono::milliseconds expire) {
  const std::lock_guard hold(mutex_);
  const std::string summary(title);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!notify_is_initted() && !notify_init(app_name_.c_str())) return false;
    const std::string text = plain_body(body);
    if (!shown_) {
      shown_ = std::make_unique<Shown>();
      shown_->notification = notify_notification_new(summary.c_str(), text.c_str(), info_icon);
    } else {
      // The same object again: the server is asked to replace it in place.
      notify_notification_update(shown_->notification, summary.c_str(), text.c_str(), info_icon);
    }
    if (shown_->notification == nullptr) {
      shown_.reset();
      return false;
    }
    notify_notification_set_timeout(shown_->notification, static_cast<gint>(expire.count()));
    GError* error = nullptr;
    if (notify_notification_show(shown_->notification, &error)) return true;
    g_clear_error(&error);
    shown_.reset();
    // The library keeps the server it first found; one that was started
    // again since (its owner changed while no main loop ran) is found
    // only afresh.
    notify_uninit();
  }
  return false;
}

void DesktopNotice::withdraw() {
  const std::lock_guard hold(mutex_);
  if (!shown_) return;
  GError* error = nullptr;
  (void)notify_notification_close(shown_->notification, &error);
  g_clear_error(&error);
  shown_.reset();
}

}  // namespace tamboa::platform
