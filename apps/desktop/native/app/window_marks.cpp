#include "desktop/native/app/window_marks.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tamboa::windows {
namespace {

// One list behind its own mutex, held for one search or one change.
class LabelList {
 public:
  void set(std::string_view label, bool present) {
    std::lock_guard lock(mutex_);
    if (!present) {
      std::erase(labels_, label);
    } else if (std::find(labels_.begin(), labels_.end(), label) == labels_.end()) {
      labels_.emplace_back(label);
    }
  }
  bool has(std::string_view label) {
    std::lock_guard lock(mutex_);
    return std::find(labels_.begin(), labels_.end(), label) != labels_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> labels_;
};

LabelList& pending_shows() {
  static LabelList list;
  return list;
}

LabelList& ready_pages() {
  static LabelList list;
  return list;
}

}  // namespace

void set_show_pending(std::string_view label, bool wanted) { pending_shows().set(label, wanted); }
bool is_show_pending(std::string_view label) { return pending_shows().has(label); }
void mark_page_ready(std::string_view label) { ready_pages().set(label, true); }
void unmark_page_ready(std::string_view label) { ready_pages().set(label, false); }
bool is_page_ready(std::string_view label) { return ready_pages().has(label); }

}  // namespace tamboa::windows
