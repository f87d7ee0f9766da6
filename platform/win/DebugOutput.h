#pragma once
// Debugger output. A text goes as one datagram to the debug-output socket of
// the instance (<root>/ipc/debug.sock); a listener there (a viewer or a test)
// collects the texts of every process. With nobody listening the text is
// lost, as debugger output is on Windows when no debugger runs. A listener
// takes every text off the socket as it comes and keeps it until read, so a
// burst of texts is not lost to the few datagrams the kernel queues; a
// sender waits briefly for room only when the listener falls behind, and
// after such a wait has run out (a listener that has stopped, or holds all
// it may keep), texts are lost without waiting until one goes through again.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "InstancePlace.h"
#include "OwnedFd.h"

namespace win {

// Texts longer than this are cut to it.
inline constexpr std::size_t kMaxDebugTextBytes = 32 * 1024;
// Texts a listener keeps unread, in bytes; later texts are dropped.
inline constexpr std::size_t kMaxUnreadDebugBytes = 64 * 1024 * 1024;
// The longest a sender waits for room at a listener that falls behind.
inline constexpr std::chrono::milliseconds kDebugSendWait{2000};

// Where the texts go: <root>/ipc/debug.sock; nullopt when the instance root
// may not be used (nothing is sent then, and no listener binds).
std::optional<std::filesystem::path> DebugOutputSocketPath();

// A null text sends nothing.
void OutputDebugStringA(const char* text);

// Binds the debug-output socket and receives the texts sent to it. Only one
// listener per instance: a live one keeps the socket, the socket file of a
// listener that died is taken over.
class DebugOutputListener {
 public:
  DebugOutputListener();
  ~DebugOutputListener();
  DebugOutputListener(const DebugOutputListener&) = delete;
  DebugOutputListener& operator=(const DebugOutputListener&) = delete;

  bool IsListening() const { return socket_.Valid(); }
  // The next text, waiting at most `timeout`; nullopt when none came.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout);
  // Texts until `count` have come or the deadline passes.
  std::vector<std::string> ReceiveCount(std::size_t count, std::chrono::milliseconds timeout);

 private:
  void Drain();

  OwnedFd socket_;
  OwnedFd stop_;  // readable when the drain thread is to end
  std::filesystem::path path_;
  std::unique_ptr<InstancePlace> place_;  // where it is bound
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::string> unread_;  // guarded by lock_
  std::size_t unreadBytes_ = 0;     // guarded by lock_
  std::thread drainer_;
};

}  // namespace win
