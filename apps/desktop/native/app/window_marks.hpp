#pragma once
// The label lists that keep a window from flashing before its page has
// loaded: the windows asked to show, the windows whose page is ready, and
// the hidden windows whose page died.
// Labels compare byte for byte; adding a present label changes nothing,
// removing one removes every equal entry. Any thread.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::windows {

class WindowMarks {
 public:
  void set_show_pending(std::string_view label, bool wanted) { set(shows_, label, wanted); }
  bool is_show_pending(std::string_view label) const { return has(shows_, label); }
  void mark_page_ready(std::string_view label) { set(ready_, label, true); }
  void unmark_page_ready(std::string_view label) { set(ready_, label, false); }
  bool is_page_ready(std::string_view label) const { return has(ready_, label); }
  // A hidden window whose page died with its web process: loaded again
  // when it is next shown, not at once beside every other.
  void mark_page_dead(std::string_view label) { set(dead_, label, true); }
  bool take_page_dead(std::string_view label);

 private:
  void set(std::vector<std::string>& list, std::string_view label, bool present);
  bool has(const std::vector<std::string>& list, std::string_view label) const;

  // One mutex for the lists, held for one search or one change.
  mutable std::mutex mutex_;
  std::vector<std::string> shows_;
  std::vector<std::string> ready_;
  std::vector<std::string> dead_;
};

}  // namespace tamboa::windows
