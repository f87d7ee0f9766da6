#pragma once
// Debugger output. A text goes as one datagram to the debug-output socket of
// the instance (<root>/ipc/debug.sock); a listener there (a viewer or a test)
// collects the texts of every process. Sending never blocks: with nobody
// listening, or the listener's queue full, the text is lost, as debugger
// output is on Windows when no debugger runs.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OwnedFd.h"

namespace win {

// Texts longer than this are cut to it.
inline constexpr std::size_t kMaxDebugTextBytes = 32 * 1024;

std::filesystem::path DebugOutputSocketPath();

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
  OwnedFd socket_;
  std::filesystem::path path_;
};

}  // namespace win
