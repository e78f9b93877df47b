#include "desktop/native/app/ipc/reply.hpp"

namespace tamboa::ipc {

void Reply::answer(const Answer& answer) {
  if (loop_ == nullptr) return;
  shell::MainLoop* loop = std::exchange(loop_, nullptr);
  shell::WindowShell* windows = std::exchange(windows_, nullptr);
  if (windows == nullptr) return;
  // A text that is not UTF-8 must not make the writer throw.
  std::string json = !answer.written.empty()
                         ? answer.written
                         : answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  loop->run_on_main([windows, label = std::move(label_), id = id_, ok = answer.ok, json = std::move(json)] {
    windows->reply(label, id, ok, json);
  });
}

}  // namespace tamboa::ipc
