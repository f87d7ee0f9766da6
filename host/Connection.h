#pragma once
// One client connection to one device: first the open handshake, then one
// open handle with its file object. The connection owns no thread; the
// host's pool (IoService) runs it:
//
// - Reading: one pool thread at a time holds the connection's reading
//   turn. It takes a request, runs it in the driver and answers it itself,
//   so a request costs no hand-over between threads; then it reads on.
//   When a client's requests follow each other closely, the thread waits
//   for the next one in the socket itself (while other threads are free),
//   so that the request wakes it directly. Should a
//   request take long in the driver, the watch passes the turn to another
//   thread, so that one that blocks holds up no other. The turn waits while
//   the handle has as many requests in the driver as it may, or replies
//   its client has not taken (the client is held, not served).
// - Answering: a reply is sent without waiting. What the socket does not
//   take is kept, up to a bound per handle and one for the whole host, and
//   sent as the client makes room; a client past a bound, or one that
//   takes none of its replies for `replyTimeout`, is dropped. A request the
//   driver completes later is answered by the thread that completes it.
// - Identity: requests are taken only from the process that opened the
//   handle (the kernel's account of each receive), while it lives; a
//   message of any other process, or the end of that process, ends the
//   handle.
// - Closing: when the client goes (close or death) or breaks the protocol,
//   the connection waits for the requests still in the driver, runs the
//   handle's clean-up, waits for the requests left pending, runs close and
//   sends what is left of its replies.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "DeviceObject.h"
#include "IoService.h"
#include "Irp.h"
#include "MessageIo.h"
#include "OwnedFd.h"
#include "PeerProcess.h"

namespace host {

struct ConnectionLimits {
  // Open handles of one device; an open beyond is refused, unless it is the
  // only handle of its user: a user who holds none can always open one,
  // whatever the others hold.
  std::size_t maxHandlesPerDevice = 256;
  // Open handles of one device that one process, and all processes of one
  // user, may hold: an open beyond is refused, so that one process or user
  // holding handles never keeps the others from opening the device.
  std::size_t maxHandlesPerProcess = 16;
  std::size_t maxHandlesPerUser = 192;
  // Connections of one device still in the open handshake; when a new one
  // would pass it, the oldest is closed.
  std::size_t maxPendingOpens = 512;
  // Threads of the whole host (every device and handle).
  std::size_t maxThreads = 32;
  // Requests of one handle in the driver at once: the threads one client may hold.
  std::size_t maxThreadsPerHandle = 4;
  // Reply bytes waiting for their client, per handle and for the whole host.
  std::size_t maxBufferedPerHandle = std::size_t{1} << 20;
  std::size_t maxBufferedTotal = std::size_t{32} << 20;
  // How long a client may take to send its Hello.
  std::chrono::milliseconds handshakeTimeout{5000};
  // How long replies may wait for a client that takes none of them.
  std::chrono::milliseconds replyTimeout{10000};
  // How long a request may run in the driver holding the connection's
  // reading turn before another thread takes the turn over.
  std::chrono::microseconds slowDispatch{1000};
  // A client whose next request has been coming within this time after an
  // answer is waited for by the thread that answered, for up to
  // `waitForNextLimit` (then the thread goes back to the pool).
  std::chrono::microseconds waitForNext{1000};
  std::chrono::microseconds waitForNextLimit{2000};
  // How long a request in the driver may take to complete at clean-up, open
  // or close before the handle is closed without it.
  std::chrono::milliseconds completionTimeout{30000};
  // Period of the housekeeping (time-outs, finished connections).
  std::chrono::milliseconds tick{100};
};

// Reply bytes waiting for their clients, across the host.
class ReplyBudget {
 public:
  explicit ReplyBudget(std::size_t limit) : limit_(limit) {}
  bool Take(std::size_t bytes);
  void Give(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }
  std::size_t Used() const { return used_.load(std::memory_order_relaxed); }
  std::size_t Limit() const { return limit_; }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// The open handles of one device, against its bounds: for the device (a
// user's first handle excepted), for one process and for one user.
class HandleSlots {
 public:
  explicit HandleSlots(const ConnectionLimits& limits)
      : limit_(limits.maxHandlesPerDevice),
        perProcess_(limits.maxHandlesPerProcess),
        perUser_(limits.maxHandlesPerUser) {}
  // False when the handle would pass one of the bounds.
  bool Take(pid_t process, uid_t user);
  void Give(pid_t process, uid_t user);
  std::size_t Used() const;

 private:
  const std::size_t limit_;
  const std::size_t perProcess_;
  const std::size_t perUser_;
  mutable std::mutex mutex_;
  std::size_t used_ = 0;
  std::unordered_map<pid_t, std::size_t> byProcess_;
  std::unordered_map<uid_t, std::size_t> byUser_;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  struct Shared {
    std::shared_ptr<IoService> io;
    std::shared_ptr<ReplyBudget> budget;
    std::shared_ptr<HandleSlots> slots;
    ConnectionLimits limits;
  };

  Connection(wdm::DeviceObject& device, OwnedFd socket, Shared shared);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts waiting for the client's Hello; false when the socket cannot be watched.
  bool Start();
  // Ends the connection as if the client had closed it.
  void Shutdown();
  // Housekeeping: handshake and reply time-outs, requests that do not complete.
  void Tick(std::chrono::steady_clock::time_point now);
  // Passes the reading turn on when its holder has run one request in the
  // driver for longer than `slowDispatch`; true while a request that holds
  // the turn is still to be watched.
  bool RescueTurn(std::chrono::steady_clock::time_point now);

  // True while the client has not yet been heard (no handle exists).
  bool AwaitingHello() const;
  std::chrono::steady_clock::time_point ConnectedAt() const { return connectedAt_; }
  // True when the handle is closed (or was never opened) and no thread of
  // the pool works for the connection any more.
  bool Finished() const;
  bool WaitFinished(std::chrono::milliseconds timeout) const;
  // True when the driver still holds a request of this handle (it must not
  // be destroyed then).
  bool HoldsRequests() const;
  std::size_t BufferedBytes() const { return outboxBytes_.load(std::memory_order_relaxed); }

 private:
  struct Request;
  class SyncRequest;
  struct Outgoing {
    std::vector<std::uint8_t> bytes;
    std::size_t sent = 0;
    OwnedFd fd;  // goes with the first byte
  };
  enum class Phase { Hello, Opening, Open };

  // Reading turn.
  void OnReadable(std::uint32_t events);
  void ReadHello();
  void Open();
  void FinishUnopened();
  void ServeTurn();
  bool DispatchTaken();  // false when the turn passed on meanwhile
  bool FromOpener(const Received& received) const;
  void NoteGap(std::chrono::steady_clock::time_point arrived);
  bool MayRead() const;  // with mutex_
  void PassTurn();       // with mutex_
  void ResumeReading();  // with mutex_
  void Rearm();

  // Requests.
  std::unique_ptr<Request> MakeRequest(const devproto::MessageHeader& header, std::span<const std::uint8_t> payload);
  void Run(std::unique_ptr<Request> request);
  void OnCompleted(Request& request);
  void Answer(Request& request);
  std::unique_ptr<Request> TakePending(Request& request);  // with mutex_
  wdm::NTSTATUS RunToCompletion(wdm::IrpMajor major);
  void FreeRetired();

  // Sending.
  bool Send(const devproto::MessageHeader& header, std::span<const std::uint8_t> payload = {}, int passFd = -1);
  void OnWritable();
  void Drop(const char* why);
  void DropLocked(const char* why);  // with sendMutex_; null `why` for a client that went
  void AfterDrop();

  // Closing.
  void BeginClose();
  void CloseSteps();
  void FinishClose();
  void FinishAfterReplies();
  void MarkFinished();

  wdm::DeviceObject& device_;
  OwnedFd socket_;
  OwnedFd writeSide_;  // a second descriptor of the socket, watched for room to send
  Shared shared_;
  const std::chrono::steady_clock::time_point connectedAt_;
  std::uint64_t readToken_ = 0;
  std::uint64_t writeToken_ = 0;
  std::uint64_t exitToken_ = 0;

  // The Hello as it arrives.
  devproto::MessageHeader hello_{};
  std::size_t helloBytes_ = 0;
  pid_t helloSender_ = 0;
  uid_t helloUser_ = static_cast<uid_t>(-1);
  std::vector<OwnedFd> helloFds_;

  std::unique_ptr<PeerProcess> peer_;
  std::unique_ptr<wdm::FileObject> file_;
  MessageReader reader_;
  // Kept by the turn's holder: when the last answer went out, and how long
  // the client has been taking to send its next request (smoothed).
  std::chrono::steady_clock::time_point answeredAt_{};
  std::chrono::nanoseconds gap_ = std::chrono::nanoseconds::max();  // none seen yet
  std::atomic<bool> openerGone_{false};

  mutable std::mutex mutex_;
  mutable std::condition_variable finishedChanged_;
  Phase phase_ = Phase::Hello;
  bool holdsSlot_ = false;
  bool turnParked_ = false;
  bool turnInDispatch_ = false;  // the turn's holder runs a request in the driver
  std::chrono::steady_clock::time_point dispatchSince_{};
  std::size_t inDriver_ = 0;
  bool closeStarted_ = false;
  bool closeStepsPosted_ = false;
  bool waitingPending_ = false;
  bool finishPosted_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point pendingDeadline_{};
  // Requests the driver has left pending; those answered from their
  // completion, freed once the completing thread has left it.
  std::vector<std::unique_ptr<Request>> pending_;
  std::vector<std::unique_ptr<Request>> retired_;
  // Open, clean-up or close requests that never completed: kept alive
  // because the driver may still complete them.
  std::vector<std::unique_ptr<SyncRequest>> abandoned_;

  // Replies the client has not taken yet.
  std::mutex sendMutex_;
  std::deque<Outgoing> outbox_;
  std::atomic<std::size_t> outboxBytes_{0};
  std::chrono::steady_clock::time_point lastProgress_{};
  bool dropped_ = false;
  bool closing_ = false;  // the handle is closed: finish once the replies are out
};

}  // namespace host
