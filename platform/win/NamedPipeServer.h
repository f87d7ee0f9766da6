#pragma once
// A minimal server for a "\\.\pipe\<name>" pipe, as a log viewer would run
// it: it accepts any number of clients, collects each NUL-terminated text
// and answers it with one byte, or, when told not to acknowledge, keeps
// reading without ever answering. Used by tests and by tools that want to
// show what an application sends to its log viewer. A new server takes the
// name over from any earlier one.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "InstancePlace.h"
#include "OwnedFd.h"

namespace win {

class NamedPipeServer {
 public:
  explicit NamedPipeServer(std::string_view pipeName, bool acknowledge = true);
  ~NamedPipeServer();
  NamedPipeServer(const NamedPipeServer&) = delete;
  NamedPipeServer& operator=(const NamedPipeServer&) = delete;

  bool IsListening() const { return listener_.Valid(); }
  void SetAcknowledge(bool acknowledge);
  // Texts received so far, in order of arrival.
  std::vector<std::string> Messages() const;
  // Waits until at least `count` texts have come; false on time-out.
  bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) const;
  std::size_t Connections() const;

 private:
  void Serve();
  // Reads what a client sent; false when the client is gone.
  bool ReadFrom(int fd, std::string& pending);

  std::filesystem::path path_;
  std::unique_ptr<InstancePlace> place_;  // where it is bound
  OwnedFd listener_;
  OwnedFd wakeRead_;
  OwnedFd wakeWrite_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> messages_;
  std::size_t connections_ = 0;
  bool acknowledge_;
  std::thread thread_;
};

}  // namespace win
