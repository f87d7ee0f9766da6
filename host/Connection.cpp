#include "Connection.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <system_error>

namespace host {

using devproto::MessageHeader;
using devproto::MessageKind;

namespace {

void SetSocketTimeout(int socket, int option, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

// Progress of a request between the thread that runs it in the driver and
// the thread that completes it: whichever comes second answers it.
constexpr std::uint8_t kDispatchReturned = 1;
constexpr std::uint8_t kCompleted = 2;

}  // namespace

struct Connection::Request {
  Request(Connection& connection, std::uint32_t requestId, wdm::IrpMajor major)
      : id(requestId), irp(major, &connection.file_, [&connection, this](wdm::Irp&) { connection.OnCompleted(*this); }) {}

  // Returns once the thread that completed the request has left Complete:
  // the request is complete already, so this call changes nothing.
  void AwaitCompletionReturned() { irp.Complete(wdm::STATUS_SUCCESS, 0); }

  std::uint32_t id;
  std::atomic<std::uint8_t> progress{0};
  wdm::Irp irp;
};

// An open, clean-up or close request, run by one thread that waits for it.
class Connection::SyncRequest {
 public:
  SyncRequest(wdm::FileObject& file, wdm::IrpMajor major)
      : irp_(major, &file, [this](wdm::Irp&) {
          std::lock_guard lock(mutex_);
          done_ = true;
          doneChanged_.notify_all();
        }) {}

  wdm::NTSTATUS Run(wdm::DeviceObject& device, std::chrono::milliseconds timeout) {
    device.Dispatch(irp_);
    std::unique_lock lock(mutex_);
    if (!doneChanged_.wait_for(lock, timeout, [this] { return done_; })) return wdm::STATUS_PENDING;
    lock.unlock();
    irp_.Complete(wdm::STATUS_SUCCESS, 0);  // waits for the completing thread to leave Complete
    return irp_.Status();
  }

 private:
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
  wdm::Irp irp_;
};

Connection::Connection(wdm::DeviceObject& device, OwnedFd socket, pid_t peerPid, ConnectionLimits limits)
    : device_(device),
      socket_(std::move(socket)),
      limits_(limits),
      peer_(socket_.Get(), peerPid),
      file_(peer_) {}

Connection::~Connection() {
  Shutdown();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  // Completions that arrived after the handle was closed.
  for (auto& request : completed_) request->AwaitCompletionReturned();
}

void Connection::Start() {
  std::lock_guard lock(mutex_);
  liveThreads_ = 1;
  threads_.emplace_back(&Connection::SessionMain, this);
}

void Connection::Shutdown() { ::shutdown(socket_.Get(), SHUT_RDWR); }

bool Connection::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool Connection::WaitFinished(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return finishedChanged_.wait_for(lock, timeout, [this] { return finished_; });
}

void Connection::MarkFinished() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  finishedChanged_.notify_all();
}

bool Connection::HoldsRequests() const {
  std::lock_guard lock(mutex_);
  return !pending_.empty() || !abandoned_.empty();
}

void Connection::SessionMain() {
  if (!Open()) {
    Shutdown();
    {
      std::lock_guard lock(mutex_);
      liveThreads_ = 0;
    }
    MarkFinished();
    return;
  }
  ServeLoop();
}

void Connection::WorkerMain() { ServeLoop(); }

bool Connection::Open() {
  const int socket = socket_.Get();
  SetSocketTimeout(socket, SO_RCVTIMEO, limits_.handshakeTimeout);
  SetSocketTimeout(socket, SO_SNDTIMEO, limits_.handshakeTimeout);
  const auto hello = ReceiveBareMessage(socket);
  if (!hello || !devproto::IsKind(*hello, MessageKind::Hello)) return false;

  peer_.AllowMapping(true);
  const wdm::NTSTATUS status = RunToCompletion(wdm::IrpMajor::Create);
  peer_.AllowMapping(false);
  if (status == wdm::STATUS_PENDING) {
    // The open never completed: the handle is in an unknown state; treat
    // it as open so that clean-up and close still run.
    SendMessage(socket, devproto::MakeHeader(MessageKind::OpenReply, 0, 0,
                                             static_cast<std::uint32_t>(wdm::STATUS_DEVICE_NOT_READY)));
    Shutdown();
    return true;
  }

  SetSocketTimeout(socket, SO_RCVTIMEO, std::chrono::milliseconds(0));
  SetSocketTimeout(socket, SO_SNDTIMEO, limits_.replyTimeout);
  const bool told = SendMessage(socket, devproto::MakeHeader(MessageKind::OpenReply, 0, 0, static_cast<std::uint32_t>(status)));
  if (!wdm::NT_SUCCESS(status)) return false;
  // A client gone before it heard of the open still gets its handle closed.
  if (!told) Shutdown();
  return true;
}

wdm::NTSTATUS Connection::RunToCompletion(wdm::IrpMajor major) {
  auto request = std::make_unique<SyncRequest>(file_, major);
  const wdm::NTSTATUS status = request->Run(device_, limits_.completionTimeout);
  if (status == wdm::STATUS_PENDING) {
    std::cerr << "vexoecatd: " << device_.Name() << ": a request of kind " << static_cast<int>(major)
              << " did not complete in time\n";
    std::lock_guard lock(mutex_);
    abandoned_.push_back(std::move(request));
  }
  return status;
}

void Connection::ServeLoop() {
  const auto self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!completed_.empty()) {
      auto request = std::move(completed_.back());
      completed_.pop_back();
      lock.unlock();
      Answer(std::move(request));
      lock.lock();
      continue;
    }
    if (endOfStream_) break;
    if (readerRole_ != ReaderRole::Free) {
      ++idleThreads_;
      work_.wait(lock, [this] { return !completed_.empty() || endOfStream_ || readerRole_ == ReaderRole::Free; });
      --idleThreads_;
      continue;
    }

    readerRole_ = ReaderRole::Reading;
    readerThread_ = self;
    lock.unlock();
    std::unique_ptr<Request> request;
    if (reader_.Next(socket_.Get(), &devproto::IsValidRequest) == MessageReader::Result::Message) {
      request = MakeRequest(reader_.Header(), reader_.Payload());
    }
    lock.lock();
    if (!request) {
      // End of stream, or a message this host does not accept: the client
      // is treated as gone. Its memory is no longer reached (its pid may be
      // reused once it has died).
      readerRole_ = ReaderRole::Free;
      endOfStream_ = true;
      peer_.MarkGone();
      work_.notify_all();
      break;
    }
    readerRole_ = ReaderRole::Dispatching;
    dispatchSince_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    lock.unlock();
    const bool answered = Run(std::move(request));
    lock.lock();
    if (readerRole_ == ReaderRole::Dispatching && readerThread_ == self) {
      // Nobody took over: this thread reads on.
      readerRole_ = ReaderRole::Free;
      dispatchSince_.store(0, std::memory_order_relaxed);
    }
    // A pending request is answered by another thread when it completes:
    // keep one waiting for that.
    if (!answered && idleThreads_ == 0) SpawnThread();
  }
  const bool last = --liveThreads_ == 0;
  lock.unlock();
  if (last) {
    CloseHandle();
    // The client learns that its handle is closed from the end of the stream.
    Shutdown();
    MarkFinished();
  }
}

void Connection::RescueReader() {
  const std::int64_t since = dispatchSince_.load(std::memory_order_relaxed);
  if (since == 0) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  if (now - std::chrono::steady_clock::duration(since) < limits_.slowDispatch) return;
  std::lock_guard lock(mutex_);
  if (readerRole_ != ReaderRole::Dispatching || endOfStream_) return;
  readerRole_ = ReaderRole::Free;
  dispatchSince_.store(0, std::memory_order_relaxed);
  if (idleThreads_ > 0) {
    work_.notify_one();
  } else {
    SpawnThread();
  }
}

void Connection::SpawnThread() {
  if (threads_.size() >= std::max<std::size_t>(limits_.maxThreads, 2)) return;
  try {
    threads_.emplace_back(&Connection::WorkerMain, this);
    ++liveThreads_;
  } catch (const std::system_error&) {
    // No thread to be had: the connection's threads carry on as they are.
  }
}

void Connection::CloseHandle() {
  // Every request of the handle has left the driver's dispatch: clean-up
  // may now cancel the ones it left pending.
  RunToCompletion(wdm::IrpMajor::Cleanup);

  const auto deadline = std::chrono::steady_clock::now() + limits_.completionTimeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!completed_.empty()) {
      auto request = std::move(completed_.back());
      completed_.pop_back();
      lock.unlock();
      Answer(std::move(request));
      lock.lock();
    }
    if (pending_.empty()) break;
    if (!work_.wait_until(lock, deadline, [this] { return !completed_.empty() || pending_.empty(); })) {
      std::cerr << "vexoecatd: " << device_.Name() << ": " << pending_.size()
                << " request(s) still pending when the handle closed\n";
      break;
    }
  }
  lock.unlock();
  RunToCompletion(wdm::IrpMajor::Close);
}

std::unique_ptr<Connection::Request> Connection::MakeRequest(const MessageHeader& header,
                                                             std::span<const std::uint8_t> payload) {
  const auto kind = static_cast<MessageKind>(header.kind);
  const wdm::IrpMajor major = kind == MessageKind::DeviceControl ? wdm::IrpMajor::DeviceControl
                              : kind == MessageKind::Read        ? wdm::IrpMajor::Read
                                                                 : wdm::IrpMajor::Write;
  auto request = std::make_unique<Request>(*this, header.requestId, major);
  wdm::Irp& irp = request->irp;
  const auto outputLength = static_cast<std::uint32_t>(header.argument);
  switch (major) {
    case wdm::IrpMajor::DeviceControl:
      irp.ioControlCode = header.code;
      irp.inputLength = header.payloadLength;
      irp.outputLength = outputLength;
      irp.systemBuffer.resize(std::max(header.payloadLength, outputLength));
      break;
    case wdm::IrpMajor::Read:
      irp.length = outputLength;
      irp.systemBuffer.resize(outputLength);
      break;
    default:
      irp.length = header.payloadLength;
      irp.systemBuffer.resize(header.payloadLength);
      break;
  }
  if (!payload.empty()) std::memcpy(irp.systemBuffer.data(), payload.data(), payload.size());
  return request;
}

bool Connection::Run(std::unique_ptr<Request> request) {
  Request& running = *request;
  device_.Dispatch(running.irp);
  if (!(running.progress.load(std::memory_order_acquire) & kCompleted)) {
    std::unique_lock lock(mutex_);
    pending_.push_back(std::move(request));
    const std::uint8_t before = running.progress.fetch_or(kDispatchReturned, std::memory_order_acq_rel);
    if (!(before & kCompleted)) return false;  // its completion will queue it for an answer
    request = TakePending(running);            // completed meanwhile
  }
  Answer(std::move(request));
  return true;
}

void Connection::OnCompleted(Request& request) {
  const std::uint8_t before = request.progress.fetch_or(kCompleted, std::memory_order_acq_rel);
  if (!(before & kDispatchReturned)) return;  // the thread that ran it will answer
  // Completed later, maybe on a driver thread holding its locks: only queue
  // the answer for one of the connection's threads.
  std::lock_guard lock(mutex_);
  if (auto owned = TakePending(request)) {
    completed_.push_back(std::move(owned));
    work_.notify_one();
  }
}

std::unique_ptr<Connection::Request> Connection::TakePending(Request& request) {
  const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.get() == &request; });
  if (found == pending_.end()) return nullptr;
  auto owned = std::move(*found);
  *found = std::move(pending_.back());
  pending_.pop_back();
  if (pending_.empty()) work_.notify_all();
  return owned;
}

void Connection::Answer(std::unique_ptr<Request> request) {
  request->AwaitCompletionReturned();
  const wdm::Irp& irp = request->irp;
  std::size_t information = irp.Information();
  std::size_t dataBytes = 0;
  switch (irp.Major()) {
    case wdm::IrpMajor::DeviceControl:
    case wdm::IrpMajor::Read:
      information = std::min(information, irp.systemBuffer.size());
      if (irp.Major() == wdm::IrpMajor::DeviceControl) information = std::min<std::size_t>(information, irp.outputLength);
      dataBytes = information;
      break;
    default:
      information = std::min<std::size_t>(information, irp.length);
      break;
  }
  const auto header = devproto::MakeHeader(MessageKind::Reply, request->id, static_cast<std::uint32_t>(dataBytes),
                                           static_cast<std::uint32_t>(irp.Status()), information);
  bool sent;
  {
    std::lock_guard lock(sendMutex_);
    sent = SendMessage(socket_.Get(), header, std::span(irp.systemBuffer.data(), dataBytes));
  }
  // A client that takes no replies (or has gone) loses its handle.
  if (!sent) Shutdown();
}

}  // namespace host
