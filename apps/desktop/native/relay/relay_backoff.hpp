#pragma once
// The wait between relay connection attempts: 1, 2, 4, 8, 16 and then 30
// seconds while attempts fail; back to the start after one that connected.
namespace tamboa::relay {

class Backoff {
 public:
  // The session had been connected: the next wait is the first again.
  void connected() { wait_ = 0; }
  // The seconds to wait before the next attempt.
  unsigned next() {
    wait_ = wait_ == 0 ? 1 : (wait_ * 2 > MOST ? MOST : wait_ * 2);
    return wait_;
  }

  static constexpr unsigned MOST = 30;

 private:
  unsigned wait_ = 0;
};

}  // namespace tamboa::relay
