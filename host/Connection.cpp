#include "Connection.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "HostLog.h"

namespace host {

using devproto::MessageHeader;
using devproto::MessageKind;
using Clock = std::chrono::steady_clock;

namespace {

// Progress of a request between the thread that runs it in the driver and
// the thread that completes it: whichever comes second answers it.
constexpr std::uint8_t kDispatchReturned = 1;
constexpr std::uint8_t kCompleted = 2;

constexpr std::uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP;
constexpr auto kStatusAccessDenied = static_cast<wdm::NTSTATUS>(0xC0000022);
constexpr auto kStatusTooManyOpenedFiles = static_cast<wdm::NTSTATUS>(0xC000011F);
constexpr auto kGapUnknown = std::chrono::nanoseconds::max();

bool TakeFrom(std::atomic<std::size_t>& used, std::size_t limit, std::size_t amount) {
  std::size_t now = used.load(std::memory_order_relaxed);
  do {
    if (now > limit || amount > limit - now) return false;
  } while (!used.compare_exchange_weak(now, now + amount, std::memory_order_relaxed));
  return true;
}

}  // namespace

bool ReplyBudget::Take(std::size_t bytes) { return TakeFrom(used_, limit_, bytes); }
bool HandleSlots::Take(pid_t process, uid_t user) {
  std::lock_guard lock(mutex_);
  std::size_t& ofProcess = byProcess_[process];
  std::size_t& ofUser = byUser_[user];
  // The device's bound leaves every user room for a first handle: the
  // handles beyond it are bounded by the users there are.
  const bool deviceFull = used_ >= limit_ && ofUser > 0;
  if (deviceFull || ofProcess >= perProcess_ || ofUser >= perUser_) {
    if (ofProcess == 0) byProcess_.erase(process);
    if (ofUser == 0) byUser_.erase(user);
    return false;
  }
  ++used_;
  ++ofProcess;
  ++ofUser;
  return true;
}

void HandleSlots::Give(pid_t process, uid_t user) {
  std::lock_guard lock(mutex_);
  --used_;
  if (--byProcess_[process] == 0) byProcess_.erase(process);
  if (--byUser_[user] == 0) byUser_.erase(user);
}

std::size_t HandleSlots::Used() const {
  std::lock_guard lock(mutex_);
  return used_;
}

struct Connection::Request {
  Request(Connection& connection, std::uint32_t requestId, wdm::IrpMajor major, wdm::FileObject* file)
      : id(requestId), irp(major, file, [&connection, this](wdm::Irp&) { connection.OnCompleted(*this); }) {}

  // Returns once the thread that completed the request has left Complete:
  // the request is complete already, so this call changes nothing.
  void AwaitCompletionReturned() { irp.Complete(wdm::STATUS_SUCCESS, 0); }

  std::uint32_t id;
  // The copy of the sender's memory the request brought along, if any.
  std::uint64_t carriedAddress = 0;
  std::vector<std::uint8_t> carried;
  // The descriptor the request passed, under the handle number it stands for.
  std::uint64_t passedHandle = 0;
  OwnedFd passedFd;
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

Connection::Connection(wdm::DeviceObject& device, OwnedFd socket, Shared shared)
    : device_(device),
      socket_(std::move(socket)),
      writeSide_(::fcntl(socket_.Get(), F_DUPFD_CLOEXEC, 0)),
      shared_(std::move(shared)),
      connectedAt_(Clock::now()) {}

Connection::~Connection() { FreeRetired(); }

bool Connection::Start() {
  if (!writeSide_.Valid()) return false;
  const auto self = shared_from_this();
  // Watched for room only while replies wait; the first event finds none.
  if (!shared_.io->Add(writeSide_.Get(), EPOLLOUT, [self](std::uint32_t) { self->OnWritable(); }, writeToken_)) {
    return false;
  }
  if (!shared_.io->Add(socket_.Get(), kReadEvents, [self](std::uint32_t events) { self->OnReadable(events); },
                       readToken_)) {
    shared_.io->Remove(writeToken_, writeSide_.Get());
    return false;
  }
  return true;
}

void Connection::Shutdown() {
  ::shutdown(socket_.Get(), SHUT_RDWR);
  BeginClose();
}

bool Connection::AwaitingHello() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::Hello && !finished_;
}

bool Connection::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool Connection::WaitFinished(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return finishedChanged_.wait_for(lock, timeout, [this] { return finished_; });
}

bool Connection::HoldsRequests() const {
  std::lock_guard lock(mutex_);
  return inDriver_ > 0 || !pending_.empty() || !retired_.empty() || !abandoned_.empty();
}

// --- Reading ---------------------------------------------------------------

void Connection::OnReadable(std::uint32_t) {
  // The registration is one-shot: this thread holds the reading turn.
  Phase phase;
  {
    std::lock_guard lock(mutex_);
    if (finished_ || (closeStarted_ && phase_ != Phase::Hello)) return;
    phase = phase_;
  }
  if (phase == Phase::Hello) {
    ReadHello();
    return;
  }
  // A request came in after the turn was given back to the socket.
  NoteGap(Clock::now());
  ServeTurn();
}

void Connection::Rearm() { shared_.io->Rearm(readToken_, socket_.Get(), kReadEvents); }

void Connection::ReadHello() {
  std::size_t got = 0;
  Received received =
      ReceiveSome(socket_.Get(), reinterpret_cast<std::uint8_t*>(&hello_) + helloBytes_, sizeof hello_ - helloBytes_, got);
  if (received.kind == Received::Kind::WouldBlock) {
    Rearm();
    return;
  }
  const bool firstBytes = helloBytes_ == 0;
  if (received.kind == Received::Kind::End || (!firstBytes && (!received.fds.empty() || received.sender != helloSender_))) {
    FinishUnopened();
    return;
  }
  if (firstBytes) {
    helloSender_ = received.sender;
    helloUser_ = received.senderUser;
    helloFds_ = std::move(received.fds);
  }
  helloBytes_ += got;
  if (helloBytes_ < sizeof hello_) {
    Rearm();
    return;
  }
  if (hello_.version != devproto::kProtocolVersion || !devproto::IsKind(hello_, MessageKind::Hello) ||
      hello_.payloadLength != 0) {
    FinishUnopened();
    return;
  }
  Open();
}

void Connection::Open() {
  const auto reply = [this](wdm::NTSTATUS status) {
    Send(devproto::MakeHeader(MessageKind::OpenReply, 0, 0, static_cast<std::uint32_t>(status)));
  };
  if (!shared_.slots->Take(helloSender_, helloUser_)) {
    reply(kStatusTooManyOpenedFiles);
    FinishUnopened();
    return;
  }
  std::vector<OwnedFd> fds = std::move(helloFds_);
  peer_ = PeerProcess::FromHello(hello_, helloSender_, fds,
                                 [this](const MessageHeader& message, int fd) { return Send(message, {}, fd); });
  fds.clear();
  if (!peer_) {
    shared_.slots->Give(helloSender_, helloUser_);
    reply(kStatusAccessDenied);
    FinishUnopened();
    return;
  }
  file_ = std::make_unique<wdm::FileObject>(*peer_);
  {
    std::lock_guard lock(mutex_);
    phase_ = Phase::Opening;
    holdsSlot_ = true;
  }
  peer_->AllowMapping(true);
  const wdm::NTSTATUS status = RunToCompletion(wdm::IrpMajor::Create);
  peer_->AllowMapping(false);
  if (status != wdm::STATUS_PENDING && !wdm::NT_SUCCESS(status)) {
    reply(status);
    {
      std::lock_guard lock(mutex_);
      holdsSlot_ = false;
    }
    shared_.slots->Give(helloSender_, helloUser_);
    FinishUnopened();
    return;
  }
  // An open that never completed leaves the handle in an unknown state: it
  // is treated as open, so that clean-up and close still run.
  reply(status == wdm::STATUS_PENDING ? wdm::STATUS_DEVICE_NOT_READY : status);
  const auto self = shared_from_this();
  shared_.io->Add(peer_->PidFd(), EPOLLIN, [self](std::uint32_t) {
    self->openerGone_.store(true, std::memory_order_release);
    self->Drop("its process ended");
  }, exitToken_);
  std::lock_guard lock(mutex_);
  phase_ = Phase::Open;
  if (status == wdm::STATUS_PENDING) closeStarted_ = true;
  if (closeStarted_) {
    if (!closeStepsPosted_) {
      closeStepsPosted_ = true;
      shared_.io->Post([self] { self->CloseSteps(); });
    }
    return;
  }
  PassTurn();
}

void Connection::FinishUnopened() {
  {
    std::lock_guard lock(mutex_);
    closeStarted_ = true;
  }
  FinishAfterReplies();
}

bool Connection::MayRead() const {
  return phase_ == Phase::Open && !closeStarted_ && inDriver_ < shared_.limits.maxThreadsPerHandle &&
         outboxBytes_.load(std::memory_order_relaxed) == 0;
}

void Connection::PassTurn() {
  if (closeStarted_) return;  // nobody reads any more
  if (!MayRead()) {
    turnParked_ = true;
    return;
  }
  if (reader_.HasWholeMessage()) {
    shared_.io->Post([self = shared_from_this()] { self->ServeTurn(); });
  } else {
    Rearm();
  }
}

void Connection::ResumeReading() {
  if (!turnParked_ || closeStarted_ || !MayRead()) return;
  turnParked_ = false;
  PassTurn();
}

bool Connection::FromOpener(const Received& received) const {
  // Only the process that opened the handle, while it lives, is served: a
  // request of another one would reach the wrong memory.
  return received.sender == peer_->ProcessId() && !openerGone_.load(std::memory_order_acquire);
}

void Connection::ServeTurn() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (closeStarted_) return;  // nobody reads any more
      if (!MayRead()) {
        turnParked_ = true;
        return;
      }
    }
    switch (reader_.Next(&devproto::IsValidRequest)) {
      case MessageReader::Take::Message:
        if (!DispatchTaken()) return;
        continue;
      case MessageReader::Take::Malformed:
        // A message this host does not accept: the client is treated as gone.
        BeginClose();
        return;
      case MessageReader::Take::Incomplete:
        break;
    }
    // A client whose requests follow each other closely is waited for in a
    // receive (bounded by the socket's receive time-out), as long as other
    // threads are free for the rest; any other gives the turn back to the
    // socket, which wakes a thread for what comes next.
    const bool waitHere = answeredAt_ != Clock::time_point{} && gap_ <= shared_.limits.waitForNext &&
                          shared_.io->WaitingThreads() > 0;
    Received received = reader_.Receive(socket_.Get(), waitHere);
    if (received.kind == Received::Kind::WouldBlock) {
      answeredAt_ = {};
      std::lock_guard lock(mutex_);
      if (!closeStarted_) Rearm();
      return;
    }
    if (received.kind == Received::Kind::End) {
      BeginClose();
      return;
    }
    if (!FromOpener(received)) {
      Drop("a message from another process");
      return;
    }
    NoteGap(Clock::now());
  }
}

void Connection::NoteGap(Clock::time_point arrived) {
  if (answeredAt_ == Clock::time_point{}) return;
  const auto gap = std::chrono::duration_cast<std::chrono::nanoseconds>(arrived - answeredAt_);
  gap_ = gap_ == kGapUnknown ? gap : (3 * gap_ + gap) / 4;
  answeredAt_ = {};
}

bool Connection::DispatchTaken() {
  const MessageHeader& header = reader_.Header();
  std::span<const std::uint8_t> payload = reader_.Payload();
  std::vector<OwnedFd>& passed = reader_.Passed();
  const bool passing = devproto::IsKind(header, MessageKind::DeviceControlPassing);
  // A descriptor comes only with the request that passes one, and that
  // request brings exactly one.
  if (passing ? passed.size() != 1 || !passed.front().Valid() : !passed.empty()) {
    BeginClose();  // a message this host does not accept
    return false;
  }
  devproto::PassedHandle passedHandle{};
  if (passing) {
    std::memcpy(&passedHandle, payload.data(), sizeof passedHandle);
    payload = payload.subspan(sizeof passedHandle);
  }
  devproto::CarriedRange carried{};
  if (devproto::IsKind(header, MessageKind::DeviceControlCarrying)) {
    std::memcpy(&carried, payload.data(), sizeof carried);
    if (!devproto::IsValidCarriedRange(carried, header.payloadLength)) {
      BeginClose();  // a message this host does not accept
      return false;
    }
    payload = payload.subspan(sizeof carried);
  }
  // Everything the request needs is copied out of the reader's buffer before
  // the turn counts as in dispatch: from then on, should the request take
  // long, another thread may take the turn over and read on into that buffer.
  auto request = MakeRequest(header, payload.first(payload.size() - carried.length));
  request->carriedAddress = carried.address;
  request->carried.assign(payload.end() - carried.length, payload.end());
  if (passing) {
    request->passedHandle = passedHandle.handle;
    request->passedFd = std::move(passed.front());
  }
  {
    std::lock_guard lock(mutex_);
    if (closeStarted_) return false;
    ++inDriver_;
    turnInDispatch_ = true;
    dispatchSince_ = Clock::now();
  }
  shared_.io->WatchedWorkBegins();
  Run(std::move(request));
  const auto answered = Clock::now();
  bool keep;
  bool retired;
  {
    std::lock_guard lock(mutex_);
    --inDriver_;
    keep = std::exchange(turnInDispatch_, false);
    if (!keep) ResumeReading();  // a turn parked for want of room may go on
    if (closeStarted_ && inDriver_ == 0 && !closeStepsPosted_) {
      closeStepsPosted_ = true;
      shared_.io->Post([self = shared_from_this()] { self->CloseSteps(); });
    }
    retired = !retired_.empty();
  }
  shared_.io->WatchedWorkEnds();
  if (retired) FreeRetired();
  if (keep) answeredAt_ = answered;
  return keep;
}

bool Connection::RescueTurn(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!turnInDispatch_) return false;
  if (now - dispatchSince_ < shared_.limits.slowDispatch) return true;
  turnInDispatch_ = false;
  PassTurn();
  return false;
}

// --- Requests --------------------------------------------------------------

std::unique_ptr<Connection::Request> Connection::MakeRequest(const MessageHeader& header,
                                                             std::span<const std::uint8_t> payload) {
  const auto kind = static_cast<MessageKind>(header.kind);
  const bool control = kind == MessageKind::DeviceControl || kind == MessageKind::DeviceControlCarrying ||
                       kind == MessageKind::DeviceControlPassing;
  const wdm::IrpMajor major = control                            ? wdm::IrpMajor::DeviceControl
                              : kind == MessageKind::Read        ? wdm::IrpMajor::Read
                                                                 : wdm::IrpMajor::Write;
  auto request = std::make_unique<Request>(*this, header.requestId, major, file_.get());
  wdm::Irp& irp = request->irp;
  const auto outputLength = static_cast<std::uint32_t>(header.argument);
  switch (major) {
    case wdm::IrpMajor::DeviceControl:
      irp.ioControlCode = header.code;
      irp.inputLength = static_cast<std::uint32_t>(payload.size());
      irp.outputLength = outputLength;
      irp.systemBuffer.resize(std::max(irp.inputLength, outputLength));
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

void Connection::Run(std::unique_ptr<Request> request) {
  Request& running = *request;
  {
    const HostLog::ClientScope client(helloUser_);
    const CallerMemory::RequestScope copies(peer_->Memory(), running.carriedAddress, running.carried);
    const PeerProcess::PassedHandleScope handles(*peer_, running.passedHandle, running.passedFd);
    device_.Dispatch(running.irp);
  }
  if (!(running.progress.load(std::memory_order_acquire) & kCompleted)) {
    std::unique_lock lock(mutex_);
    pending_.push_back(std::move(request));
    const std::uint8_t before = running.progress.fetch_or(kDispatchReturned, std::memory_order_acq_rel);
    if (!(before & kCompleted)) return;  // answered by whoever completes it
    request = TakePending(running);      // completed meanwhile
  }
  request->AwaitCompletionReturned();
  Answer(*request);
}

void Connection::OnCompleted(Request& request) {
  const std::uint8_t before = request.progress.fetch_or(kCompleted, std::memory_order_acq_rel);
  if (!(before & kDispatchReturned)) return;  // the thread that ran it answers
  // Completed later, on the completing thread (a driver thread, maybe with
  // its locks held): the reply goes out from here without waiting, and the
  // request is freed once this thread has left its completion.
  Answer(request);
  std::shared_ptr<Connection> self;
  {
    std::lock_guard lock(mutex_);
    if (auto owned = TakePending(request)) retired_.push_back(std::move(owned));
    if (waitingPending_ && pending_.empty() && !finishPosted_) {
      finishPosted_ = true;
      self = shared_from_this();
    }
  }
  if (self) shared_.io->Post([self] { self->FinishClose(); });
}

std::unique_ptr<Connection::Request> Connection::TakePending(Request& request) {
  const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.get() == &request; });
  if (found == pending_.end()) return nullptr;
  auto owned = std::move(*found);
  *found = std::move(pending_.back());
  pending_.pop_back();
  return owned;
}

void Connection::FreeRetired() {
  std::vector<std::unique_ptr<Request>> retired;
  {
    std::lock_guard lock(mutex_);
    retired.swap(retired_);
  }
  for (auto& request : retired) request->AwaitCompletionReturned();
}

void Connection::Answer(Request& request) {
  const wdm::Irp& irp = request.irp;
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
  Send(devproto::MakeHeader(MessageKind::Reply, request.id, static_cast<std::uint32_t>(dataBytes),
                            static_cast<std::uint32_t>(irp.Status()), information),
       std::span(irp.systemBuffer.data(), dataBytes));
}

wdm::NTSTATUS Connection::RunToCompletion(wdm::IrpMajor major) {
  auto request = std::make_unique<SyncRequest>(*file_, major);
  wdm::NTSTATUS status;
  {
    const HostLog::ClientScope client(helloUser_);
    status = request->Run(device_, shared_.limits.completionTimeout);
  }
  if (status == wdm::STATUS_PENDING) {
    HostLog::Standard().WriteForClient(helloUser_, "vexoecatd: " + device_.Name() + ": a request of kind " +
                                                       std::to_string(static_cast<int>(major)) +
                                                       " did not complete in time");
    std::lock_guard lock(mutex_);
    abandoned_.push_back(std::move(request));
  }
  return status;
}

// --- Sending ---------------------------------------------------------------

bool Connection::Send(const MessageHeader& header, std::span<const std::uint8_t> payload, int passFd) {
  const std::size_t total = sizeof header + payload.size();
  bool drop = false;
  {
    std::lock_guard lock(sendMutex_);
    if (dropped_) return false;
    std::size_t sent = 0;
    if (outbox_.empty()) {
      const std::ptrdiff_t done = SendSome(socket_.Get(), header, payload, passFd);
      if (done < 0) {
        DropLocked(nullptr);  // the client has gone
        drop = true;
      } else if (static_cast<std::size_t>(done) == total) {
        return true;
      } else {
        sent = static_cast<std::size_t>(done);
      }
    }
    if (!drop) {
      // Kept until the client makes room.
      Outgoing outgoing;
      outgoing.bytes.resize(total);
      std::memcpy(outgoing.bytes.data(), &header, sizeof header);
      if (!payload.empty()) std::memcpy(outgoing.bytes.data() + sizeof header, payload.data(), payload.size());
      outgoing.sent = sent;
      if (passFd >= 0 && sent == 0) outgoing.fd = OwnedFd(::fcntl(passFd, F_DUPFD_CLOEXEC, 0));
      const std::size_t queued = outboxBytes_.load(std::memory_order_relaxed);
      if (queued + total > shared_.limits.maxBufferedPerHandle || !shared_.budget->Take(total)) {
        DropLocked("its replies pile up");
        drop = true;
      } else {
        if (outbox_.empty()) {
          lastProgress_ = Clock::now();
          shared_.io->Rearm(writeToken_, writeSide_.Get(), EPOLLOUT);
        }
        outbox_.push_back(std::move(outgoing));
        outboxBytes_.fetch_add(total, std::memory_order_relaxed);
      }
    }
  }
  if (drop) {
    AfterDrop();
    return false;
  }
  return true;
}

void Connection::OnWritable() {
  bool drop = false;
  bool drained = false;
  bool finish = false;
  {
    std::lock_guard lock(sendMutex_);
    while (!outbox_.empty() && !dropped_) {
      Outgoing& front = outbox_.front();
      const int passFd = front.sent == 0 && front.fd.Valid() ? front.fd.Get() : -1;
      const std::ptrdiff_t done = SendSome(socket_.Get(), front.bytes, {}, passFd, front.sent);
      if (done < 0) {
        DropLocked(nullptr);
        drop = true;
        break;
      }
      if (static_cast<std::size_t>(done) > front.sent) lastProgress_ = Clock::now();
      front.sent = static_cast<std::size_t>(done);
      if (front.sent < front.bytes.size()) break;
      shared_.budget->Give(front.bytes.size());
      outboxBytes_.fetch_sub(front.bytes.size(), std::memory_order_relaxed);
      outbox_.pop_front();
    }
    if (!drop && !dropped_) {
      if (outbox_.empty()) {
        drained = true;
        if (closing_) {
          ::shutdown(socket_.Get(), SHUT_RDWR);
          finish = true;
        }
      } else {
        shared_.io->Rearm(writeToken_, writeSide_.Get(), EPOLLOUT);
      }
    }
  }
  if (drop) AfterDrop();
  if (finish) MarkFinished();
  if (drained) {
    std::lock_guard lock(mutex_);
    ResumeReading();
  }
}

void Connection::Drop(const char* why) {
  {
    std::lock_guard lock(sendMutex_);
    DropLocked(why);
  }
  AfterDrop();
}

void Connection::DropLocked(const char* why) {
  if (dropped_) return;
  dropped_ = true;
  if (why != nullptr) {
    HostLog::Standard().WriteForClient(helloUser_, "vexoecatd: " + device_.Name() + ": a client is dropped: " + why);
  }
  for (const Outgoing& outgoing : outbox_) shared_.budget->Give(outgoing.bytes.size());
  outbox_.clear();
  outboxBytes_.store(0, std::memory_order_relaxed);
  ::shutdown(socket_.Get(), SHUT_RDWR);
}

void Connection::AfterDrop() {
  BeginClose();
  bool closed;
  {
    std::lock_guard lock(sendMutex_);
    closed = closing_;
  }
  // A handle closed already waited only for its replies.
  if (closed) MarkFinished();
}

// --- Closing ---------------------------------------------------------------

void Connection::BeginClose() {
  std::shared_ptr<Connection> self;
  {
    std::lock_guard lock(mutex_);
    if (closeStarted_ || finished_) return;
    closeStarted_ = true;
    if (phase_ == Phase::Hello) {
      // Nothing is open: the reader finds the end of the stream and finishes.
      ::shutdown(socket_.Get(), SHUT_RDWR);
      return;
    }
    if (phase_ == Phase::Opening) return;  // the open goes on to close the handle
    if (inDriver_ == 0 && !closeStepsPosted_) {
      closeStepsPosted_ = true;
      self = shared_from_this();
    }
  }
  shared_.io->Remove(readToken_, socket_.Get());
  if (self) shared_.io->Post([self] { self->CloseSteps(); });
}

void Connection::CloseSteps() {
  shared_.io->Remove(readToken_, socket_.Get());
  shared_.io->Remove(exitToken_, peer_->PidFd());
  // Every request of the handle has left the driver's dispatch: clean-up
  // may now cancel the ones it left pending.
  RunToCompletion(wdm::IrpMajor::Cleanup);
  {
    std::lock_guard lock(mutex_);
    if (!pending_.empty()) {
      waitingPending_ = true;
      pendingDeadline_ = Clock::now() + shared_.limits.completionTimeout;
      return;  // the last completion finishes the close
    }
    if (finishPosted_) return;
    finishPosted_ = true;
  }
  FinishClose();
}

void Connection::FinishClose() {
  {
    std::lock_guard lock(mutex_);
    if (!pending_.empty()) {
      HostLog::Standard().WriteForClient(helloUser_, "vexoecatd: " + device_.Name() + ": " +
                                                         std::to_string(pending_.size()) +
                                                         " request(s) still pending when the handle closed");
    }
  }
  RunToCompletion(wdm::IrpMajor::Close);
  bool gaveSlot = false;
  {
    std::lock_guard lock(mutex_);
    gaveSlot = std::exchange(holdsSlot_, false);
  }
  if (gaveSlot) shared_.slots->Give(helloSender_, helloUser_);
  FinishAfterReplies();
}

void Connection::FinishAfterReplies() {
  bool finish;
  {
    std::lock_guard lock(sendMutex_);
    closing_ = true;
    finish = outbox_.empty() || dropped_;
    // The client learns that its handle is closed from the end of the stream.
    if (finish) ::shutdown(socket_.Get(), SHUT_RDWR);
  }
  if (finish) MarkFinished();
}

void Connection::MarkFinished() {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    finishedChanged_.notify_all();
  }
  shared_.io->Remove(readToken_, socket_.Get());
  shared_.io->Remove(writeToken_, writeSide_.Get());
  if (peer_) shared_.io->Remove(exitToken_, peer_->PidFd());
}

void Connection::Tick(Clock::time_point now) {
  FreeRetired();
  std::shared_ptr<Connection> finishNow;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    if (phase_ == Phase::Hello && now - connectedAt_ > shared_.limits.handshakeTimeout) {
      ::shutdown(socket_.Get(), SHUT_RDWR);  // the reader finds the end and finishes
    }
    if (waitingPending_ && !finishPosted_ && now > pendingDeadline_) {
      finishPosted_ = true;
      finishNow = shared_from_this();
    }
  }
  if (finishNow) shared_.io->Post([finishNow] { finishNow->FinishClose(); });
  bool drop = false;
  {
    std::lock_guard lock(sendMutex_);
    if (!outbox_.empty() && !dropped_ && now - lastProgress_ > shared_.limits.replyTimeout) {
      DropLocked("it takes no replies");
      drop = true;
    }
  }
  if (drop) AfterDrop();
}

}  // namespace host
