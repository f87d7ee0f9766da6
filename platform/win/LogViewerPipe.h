#pragma once
// Client side of the log viewer's named pipe ("\\.\pipe\<name>"), carried on
// a Unix stream socket <root>/ipc/<name>. A message is a text with its
// terminating NUL, sent in one write; the viewer answers each with one byte.
// The wait for that byte is bounded, so a viewer that stops answering costs
// the writer at most the acknowledgement time-out, after which the write
// reports failure and the caller closes the pipe. The connection is held
// (HeldFd.h): one whose number the application closed fails the next write.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "HeldFd.h"
#include "OwnedFd.h"
#include "WinTypes.h"

namespace win {

inline constexpr std::chrono::milliseconds kDefaultPipeAckTimeout{1000};

// The socket file of a pipe name "\\.\pipe\<name>" (either slash); nullopt
// for any other form or an empty or nested name.
std::optional<std::filesystem::path> PipeSocketPath(std::string_view pipeName);

// True when a server has the pipe open. Returns at once whatever the time-out:
// a pipe nobody serves fails at once on Windows too, and the library retries.
BOOL WaitNamedPipeA(const char* pipeName, DWORD timeoutMs);

class NamedPipeClient {
 public:
  // Connects without blocking; nullopt when no server accepts.
  static std::optional<NamedPipeClient> Connect(std::string_view pipeName);

  // Sends the text and its NUL, then waits for the one-byte answer. False
  // when the server is gone, the send cannot finish or no answer comes
  // within the acknowledgement time-out (which covers the whole call).
  bool WriteMessage(std::string_view text);

  void SetAckTimeout(std::chrono::milliseconds timeout) { ackTimeout_ = timeout; }
  std::chrono::milliseconds AckTimeout() const { return ackTimeout_; }
  bool IsOpen() const { return socket_.Holds(); }
  void Close() { socket_.Close(); }

 private:
  explicit NamedPipeClient(HeldFd socket) : socket_(std::move(socket)) {}

  HeldFd socket_;
  std::chrono::milliseconds ackTimeout_ = kDefaultPipeAckTimeout;
};

}  // namespace win
