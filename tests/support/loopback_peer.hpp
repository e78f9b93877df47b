#pragma once
// A stand-in for the bridge on 127.0.0.1: it takes one connection, keeps
// the request bytes it got, and answers with canned bytes or not at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/held_port.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tamboa::testing {

class LoopbackPeer {
 public:
  // No answer: the peer reads the request and then holds the connection
  // open until it is destroyed.
  explicit LoopbackPeer(std::optional<std::string> answer, int connections = 1)
      : answer_(std::move(answer)) {
    const LoopbackListener l = listen_on_loopback(64);
    listener_ = l.fd;
    port_ = l.port;
    thread_ = std::thread([this, connections] {
      for (int i = 0; i < connections && !stop_; ++i) serve_one();
    });
  }
  ~LoopbackPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Waits (bounded) until a whole request came in.
  std::string wait_request(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (complete_) return received();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return received();
  }

 private:
  bool wait_readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) return true;
    }
    return false;
  }

  // A whole request: the head and as many body bytes as it announces.
  static bool whole(const std::string& r) {
    const auto end = r.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const auto at = r.find("Content-Length: ");
    if (at == std::string::npos || at > end) return true;
    const auto length = std::stoul(r.substr(at + 16, r.find("\r\n", at) - at - 16));
    return r.size() >= end + 4 + length;
  }

  void serve_one() {
    if (!wait_readable(listener_)) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    char buf[4096];
    std::string got;
    while (!whole(got) && wait_readable(fd)) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      received_ += got;
    }
    complete_ = true;
    if (answer_) {
      ::send(fd, answer_->data(), answer_->size(), MSG_NOSIGNAL);
    } else {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  }

  std::optional<std::string> answer_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> complete_{false};
  std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

}  // namespace tamboa::testing
