#pragma once
// A one-way channel of single bytes between a test and its child processes
// (made before fork, so both ends exist in both). Used to hand over "I hold
// it now" / "let go now" without sleeping.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace testing_support {

class PipeSignal {
 public:
  PipeSignal() {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
  }
  ~PipeSignal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  PipeSignal(const PipeSignal&) = delete;
  PipeSignal& operator=(const PipeSignal&) = delete;

  void Send(char value = 1) const { (void)!::write(fds_[1], &value, 1); }

  // The next byte, or nullopt when none arrives in time.
  std::optional<char> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    pollfd readable{fds_[0], POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    char value = 0;
    if (::read(fds_[0], &value, 1) != 1) return std::nullopt;
    return value;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace testing_support
