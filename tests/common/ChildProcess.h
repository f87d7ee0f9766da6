#pragma once
// Runs a piece of a test in a real child process (fork), for behaviour that
// crosses processes: named mutexes, shared mappings, elections. The child
// runs the function and exits with its result without running the parent's
// destructors or test framework.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace testing_support {

class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int()>& body);
  ~ChildProcess();  // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Exit code, or 128 + signal when killed; nullopt when it did not end in time.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace testing_support
