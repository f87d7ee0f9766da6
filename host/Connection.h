#pragma once
// One open handle: one client connection to one device, with its file
// object. The connection runs the open handshake, then serves the client's
// requests concurrently. One thread at a time reads the socket; it runs the
// request it read in the driver itself and answers it, so that a request
// costs no hand-over between threads. Should a request take long in the
// driver, the server's watchdog (RescueReader) lets another thread read on,
// so that a request that blocks never holds up the others; a request that
// stays pending is answered by a spare thread when it completes. When the client goes
// (close or death) or breaks the protocol, the connection waits for the
// requests still in the driver, runs the handle's clean-up, waits for the
// requests left pending and runs close.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceObject.h"
#include "Irp.h"
#include "MessageIo.h"
#include "OwnedFd.h"
#include "PeerProcess.h"

namespace host {

struct ConnectionLimits {
  // Open handles of one device; a connection beyond is closed at once.
  std::size_t maxHandlesPerDevice = 256;
  // Threads of one connection (requests in the driver at once, plus the reader).
  std::size_t maxThreads = 64;
  // How long the client may take over each step of the open handshake.
  std::chrono::milliseconds handshakeTimeout{5000};
  // How long one reply may wait for the client to make room in the socket.
  std::chrono::milliseconds replyTimeout{10000};
  // How long a request may run in the driver before another thread takes
  // over reading the socket.
  std::chrono::microseconds slowDispatch{1000};
  // How long a request in the driver may take to complete at clean-up, open
  // or close before the handle is closed without it.
  std::chrono::milliseconds completionTimeout{30000};
};

class Connection {
 public:
  Connection(wdm::DeviceObject& device, OwnedFd socket, pid_t peerPid, ConnectionLimits limits = {});
  // Joins the connection's threads; call once Finished().
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts serving on the connection's own threads.
  void Start();
  // Ends the connection as if the client had closed it.
  void Shutdown();
  // True when the handle is closed (or its open failed) and no thread of
  // the connection is left working.
  bool Finished() const;
  bool WaitFinished(std::chrono::milliseconds timeout) const;
  // True when the driver still holds a request of this handle (it must not
  // be destroyed then).
  bool HoldsRequests() const;
  // Lets another thread read the socket when the reading thread has been
  // running one request in the driver for longer than `slowDispatch`.
  void RescueReader();

 private:
  struct Request;
  class SyncRequest;

  void SessionMain();
  void WorkerMain();
  void ServeLoop();
  bool Open();
  void CloseHandle();
  void MarkFinished();

  std::unique_ptr<Request> MakeRequest(const devproto::MessageHeader& header, std::span<const std::uint8_t> payload);
  // Runs a request in the driver and answers it once complete; false when
  // it was left pending.
  bool Run(std::unique_ptr<Request> request);
  void OnCompleted(Request& request);
  void Answer(std::unique_ptr<Request> request);
  std::unique_ptr<Request> TakePending(Request& request);
  wdm::NTSTATUS RunToCompletion(wdm::IrpMajor major);
  void SpawnThread();

  wdm::DeviceObject& device_;
  OwnedFd socket_;
  ConnectionLimits limits_;
  PeerProcess peer_;
  wdm::FileObject file_;
  MessageReader reader_;
  std::mutex sendMutex_;

  mutable std::mutex mutex_;
  std::condition_variable work_;  // for the connection's own threads
  mutable std::condition_variable finishedChanged_;
  std::vector<std::thread> threads_;
  std::size_t liveThreads_ = 0;
  std::size_t idleThreads_ = 0;
  // Who reads the socket: nobody, a thread reading, or the thread that read
  // last while it runs its request (since `dispatchSince_`, steady-clock ns).
  enum class ReaderRole { Free, Reading, Dispatching };
  ReaderRole readerRole_ = ReaderRole::Free;
  std::thread::id readerThread_;
  std::atomic<std::int64_t> dispatchSince_{0};
  bool endOfStream_ = false;
  bool finished_ = false;
  // Requests the driver has left pending, and those it completed since.
  std::vector<std::unique_ptr<Request>> pending_;
  std::vector<std::unique_ptr<Request>> completed_;
  // Open, clean-up or close requests that never completed: kept alive
  // because the driver may still complete them.
  std::vector<std::unique_ptr<SyncRequest>> abandoned_;
};

}  // namespace host
