#include "DeviceClient.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "DescriptorControl.h"

namespace win {

using devproto::MessageHeader;
using devproto::MessageKind;

namespace {

// How long Close waits for the host to close the handle in the driver.
constexpr std::chrono::seconds kCloseWait{10};

constexpr std::int32_t kStatusInvalidParameter = static_cast<std::int32_t>(0xC000000D);
constexpr std::int32_t kStatusAccessDenied = static_cast<std::int32_t>(0xC0000022);
constexpr std::int32_t kStatusNotImplemented = static_cast<std::int32_t>(0xC0000002);
constexpr std::int32_t kStatusInvalidDeviceRequest = static_cast<std::int32_t>(0xC0000010);
constexpr std::int32_t kStatusInsufficientResources = static_cast<std::int32_t>(0xC000009A);
constexpr std::int32_t kStatusCancelled = static_cast<std::int32_t>(0xC0000120);

DWORD ErrorOfStatus(std::int32_t status) {
  if (status >= 0) return IoError::kSuccess;
  switch (status) {
    case kStatusInvalidParameter: return IoError::kInvalidParameter;
    case kStatusAccessDenied: return IoError::kAccessDenied;
    case kStatusNotImplemented:
    case kStatusInvalidDeviceRequest: return IoError::kInvalidFunction;
    case kStatusInsufficientResources: return IoError::kNoSystemResources;
    case kStatusCancelled: return IoError::kOperationAborted;
    default: return IoError::kGenFailure;
  }
}

// Sends the header and then the parts of its payload in order, `passFd`
// (when >= 0) with the first bytes. Returns 0, or the errno value of the
// failure; EBADF only when `passFd` was no descriptor and nothing was sent.
int SendAll(int socket, const MessageHeader& header, const std::array<std::span<const std::uint8_t>, 3>& payload,
            int passFd) {
  iovec parts[4] = {{const_cast<MessageHeader*>(&header), sizeof header}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 1;
  std::size_t left = sizeof header;
  for (const auto part : payload) {
    if (part.empty()) continue;
    parts[message.msg_iovlen++] = iovec{const_cast<std::uint8_t*>(part.data()), part.size()};
    left += part.size();
  }
  vexo::DescriptorControl control;
  if (passFd >= 0) control.AttachTo(message, passFd);
  while (left > 0) {
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // The descriptor went with the first bytes.
    message.msg_control = nullptr;
    message.msg_controllen = 0;
    left -= static_cast<std::size_t>(sent);
    auto done = static_cast<std::size_t>(sent);
    while (done > 0 && message.msg_iovlen > 0) {
      iovec& part = message.msg_iov[0];
      const std::size_t step = std::min(done, part.iov_len);
      part.iov_base = static_cast<char*>(part.iov_base) + step;
      part.iov_len -= step;
      done -= step;
      if (part.iov_len == 0) {
        ++message.msg_iov;
        --message.msg_iovlen;
      }
    }
  }
  return 0;
}

template <class Record>
std::span<const std::uint8_t> AsBytes(const Record& record) {
  return std::span(reinterpret_cast<const std::uint8_t*>(&record), sizeof record);
}

// Counts the forks of this process (in the child): a handle opened before
// the last fork belongs to another process.
std::atomic<unsigned> forkGeneration{0};

void CountFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

unsigned ForkGeneration() {
  static const bool counting = [] { return ::pthread_atfork(nullptr, nullptr, &CountFork) == 0; }();
  (void)counting;
  return forkGeneration.load(std::memory_order_relaxed);
}

}  // namespace

IoRequest::~IoRequest() {
  if (handle_ != nullptr) handle_->Unregister(*this);
}

DeviceHandle::DeviceHandle(HeldFd socket, pid_t hostPid, ViewRegion region, std::vector<DeviceView> views)
    : socket_(std::move(socket)),
      hostPid_(hostPid),
      forkGeneration_(ForkGeneration()),
      region_(std::move(region)),
      views_(std::move(views)) {
  inFlight_.reserve(16);
}

bool DeviceHandle::InForkedChild() const {
  return forkGeneration.load(std::memory_order_relaxed) != forkGeneration_;
}

DeviceHandle::~DeviceHandle() { Close(); }

DWORD DeviceHandle::StartIoControl(DWORD controlCode, const void* input, DWORD inputLength, void* output,
                                   DWORD outputLength, IoRequest& io) {
  return Start(MessageKind::DeviceControl, controlCode, input, inputLength, outputLength, output, outputLength, io, {});
}

DWORD DeviceHandle::StartRead(void* buffer, DWORD length, IoRequest& io) {
  return Start(MessageKind::Read, 0, nullptr, 0, length, buffer, length, io, {});
}

DWORD DeviceHandle::StartWrite(const void* buffer, DWORD length, IoRequest& io) {
  return Start(MessageKind::Write, 0, buffer, length, 0, nullptr, 0, io, {});
}

DWORD DeviceHandle::StartIoControl(DWORD controlCode, const void* input, DWORD inputLength, void* output,
                                   DWORD outputLength, std::span<const std::uint8_t> callerBytes, IoRequest& io) {
  // A range too large to carry, or one with an input at the bound, is left
  // for the driver to read.
  const bool carry = !callerBytes.empty() && callerBytes.size() <= devproto::kMaxCarriedLength &&
                     std::uint64_t{inputLength} + sizeof(devproto::CarriedRange) + callerBytes.size() <=
                         devproto::kMaxTransferLength;
  if (!carry) return StartIoControl(controlCode, input, inputLength, output, outputLength, io);
  return Start(MessageKind::DeviceControlCarrying, controlCode, input, inputLength, outputLength, output, outputLength,
               io, Along{callerBytes});
}

IoCompletion DeviceHandle::IoControl(DWORD controlCode, const void* input, DWORD inputLength, void* output,
                                     DWORD outputLength, std::span<const std::uint8_t> callerBytes) {
  IoRequest io;
  const DWORD started = StartIoControl(controlCode, input, inputLength, output, outputLength, callerBytes, io);
  if (started != IoError::kIoPending) return IoCompletion{started, 0, 0};
  return Await(io, /*justSent=*/true);
}

DWORD DeviceHandle::StartIoControlPassing(DWORD controlCode, const void* input, DWORD inputLength, void* output,
                                          DWORD outputLength, int handle, IoRequest& io) {
  if (handle < 0 || ::fcntl(handle, F_GETFD) < 0 ||
      std::uint64_t{inputLength} + sizeof(devproto::PassedHandle) > devproto::kMaxTransferLength) {
    return StartIoControl(controlCode, input, inputLength, output, outputLength, io);
  }
  return Start(MessageKind::DeviceControlPassing, controlCode, input, inputLength, outputLength, output, outputLength,
               io, Along{{}, handle});
}

IoCompletion DeviceHandle::IoControlPassing(DWORD controlCode, const void* input, DWORD inputLength, void* output,
                                            DWORD outputLength, int handle) {
  IoRequest io;
  const DWORD started = StartIoControlPassing(controlCode, input, inputLength, output, outputLength, handle, io);
  if (started != IoError::kIoPending) return IoCompletion{started, 0, 0};
  return Await(io, /*justSent=*/true);
}

DWORD DeviceHandle::Start(MessageKind kind, DWORD code, const void* input, DWORD inputLength, std::uint64_t argument,
                          void* output, DWORD outputCapacity, IoRequest& io, Along along) {
  // The lock may have been held by a thread the fork left behind: a forked
  // process takes none.
  if (InForkedChild()) return IoError::kInvalidHandle;
  if (io.handle_ != nullptr) return IoError::kInvalidParameter;  // still in flight
  if (inputLength > devproto::kMaxTransferLength || outputCapacity > devproto::kMaxTransferLength ||
      (input == nullptr && inputLength != 0) || (output == nullptr && outputCapacity != 0)) {
    return IoError::kInvalidParameter;
  }
  MessageHeader header;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return IoError::kInvalidHandle;
    if (dead_) return IoError::kBrokenPipe;
    io.handle_ = this;
    io.id_ = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    io.output_ = static_cast<std::uint8_t*>(output);
    io.outputCapacity_ = outputCapacity;
    io.done_ = false;
    io.result_ = {};
    inFlight_.push_back(&io);
    header = devproto::MakeHeader(kind, io.id_, inputLength, code, argument);
  }
  // The record that leads the input of the kinds that bring something along.
  devproto::CarriedRange range{};
  devproto::PassedHandle passed{};
  std::span<const std::uint8_t> leading;
  const std::span<const std::uint8_t> carried = along.carried;
  if (kind == MessageKind::DeviceControlCarrying) {
    range = devproto::CarriedRange{reinterpret_cast<std::uintptr_t>(carried.data()),
                                   static_cast<std::uint32_t>(carried.size()), inputLength};
    leading = AsBytes(range);
  } else if (kind == MessageKind::DeviceControlPassing) {
    passed = devproto::PassedHandle{static_cast<std::uint64_t>(along.passedFd)};
    leading = AsBytes(passed);
  }
  header.payloadLength += static_cast<std::uint32_t>(leading.size() + carried.size());
  int failure = 0;
  bool lost = false;
  {
    std::lock_guard lock(sendMutex_);
    const int socket = socket_.Get();
    lost = socket < 0;
    if (!lost) {
      failure = SendAll(socket, header,
                        {{leading, std::span(static_cast<const std::uint8_t*>(input), inputLength), carried}},
                        along.passedFd);
    }
  }
  if (lost) {
    Unregister(io);
    Lose();
    return IoError::kBrokenPipe;
  }
  if (failure == EBADF && along.passedFd >= 0) {
    // The descriptor was closed meanwhile; nothing went out.
    Unregister(io);
    return IoError::kInvalidHandle;
  }
  if (failure != 0) {
    // The reply can no longer come; the reader finds the stream ended.
    ::shutdown(socket_.Get(), SHUT_RDWR);
    Unregister(io);
    return IoError::kBrokenPipe;
  }
  return IoError::kIoPending;
}

IoCompletion DeviceHandle::Wait(IoRequest& io) { return Await(io, /*justSent=*/false); }

IoCompletion DeviceHandle::Await(IoRequest& io, bool justSent) {
  if (InForkedChild()) return IoCompletion{IoError::kInvalidHandle, 0, 0};
  std::unique_lock lock(mutex_);
  if (io.handle_ != this && !io.done_) return IoCompletion{IoError::kInvalidParameter, 0, 0};
  for (;;) {
    if (io.done_) {
      io.done_ = false;  // the record may be used again
      return io.result_;
    }
    if (dead_) {
      std::erase(inFlight_, &io);
      io.handle_ = nullptr;
      return IoCompletion{IoError::kBrokenPipe, 0, 0};
    }
    if (!readerActive_) {
      bool timedOut = false;
      ReadAndDeliver(lock, std::chrono::milliseconds(-1), timedOut, std::exchange(justSent, false));
      continue;
    }
    justSent = false;
    ++waiters_;
    changed_.wait(lock);
    --waiters_;
  }
}

// Reads one message while no other thread reads, and hands it to the
// request it answers. Called and returns with the lock held.
bool DeviceHandle::ReadAndDeliver(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout,
                                  bool& timedOut, bool justChecked) {
  readerActive_ = true;
  lock.unlock();
  // A socket whose number is no longer this handle's reads as ended.
  const int socket = justChecked ? socket_.Number() : socket_.Get();
  const auto result = socket < 0 ? DeviceMessageReader::Result::EndOfStream : reader_.Next(socket, timeout);
  lock.lock();
  readerActive_ = false;
  timedOut = result == DeviceMessageReader::Result::TimedOut;
  if (result == DeviceMessageReader::Result::Message && devproto::IsKind(reader_.Header(), MessageKind::Reply)) {
    Deliver(reader_.Header(), reader_.Payload());
  } else if (!timedOut) {
    // End of stream, or a host breaking the protocol: the handle is dead.
    ::shutdown(socket_.Get(), SHUT_RDWR);
    dead_ = true;
    FailAllInFlight();
  }
  // Someone else's reply may have come, and someone must read next.
  if (waiters_ > 0) changed_.notify_all();
  return !dead_;
}

void DeviceHandle::Deliver(const MessageHeader& header, std::span<const std::uint8_t> payload) {
  const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                  [&](const IoRequest* io) { return io->id_ == header.requestId; });
  if (found == inFlight_.end()) return;  // abandoned by its caller
  IoRequest& io = **found;
  const std::size_t copied = std::min<std::size_t>(payload.size(), io.outputCapacity_);
  if (copied > 0) std::memcpy(io.output_, payload.data(), copied);
  const auto status = static_cast<std::int32_t>(header.code);
  const auto bytes = io.output_ != nullptr ? static_cast<DWORD>(copied)
                                           : static_cast<DWORD>(std::min<std::uint64_t>(header.argument, UINT32_MAX));
  io.result_ = IoCompletion{ErrorOfStatus(status), status, bytes};
  io.done_ = true;
  io.handle_ = nullptr;
  *found = inFlight_.back();
  inFlight_.pop_back();
}

void DeviceHandle::Lose() {
  std::lock_guard lock(mutex_);
  dead_ = true;
  FailAllInFlight();
  changed_.notify_all();
}

void DeviceHandle::FailAllInFlight() {
  for (IoRequest* io : inFlight_) {
    io->result_ = IoCompletion{IoError::kBrokenPipe, 0, 0};
    io->done_ = true;
    io->handle_ = nullptr;
  }
  inFlight_.clear();
}

void DeviceHandle::Unregister(IoRequest& io) {
  if (InForkedChild()) {
    io.handle_ = nullptr;
    return;
  }
  std::lock_guard lock(mutex_);
  std::erase(inFlight_, &io);
  io.handle_ = nullptr;
}

void DeviceHandle::Close() {
  if (InForkedChild()) {
    ReleaseInForkedChild();
    return;
  }
  std::unique_lock lock(mutex_);
  if (closed_) return;
  closed_ = true;
  // The host sees the end of the stream, runs clean-up and close, sends
  // what is left of its replies and ends its side.
  ::shutdown(socket_.Get(), SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
  while (!dead_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!readerActive_) {
      bool timedOut = false;
      ReadAndDeliver(lock, left, timedOut);
    } else {
      ++waiters_;
      changed_.wait_for(lock, left);
      --waiters_;
    }
  }
  // A host that did not finish in time is left to finish alone.
  ::shutdown(socket_.Get(), SHUT_RDWR);
  ++waiters_;
  changed_.wait(lock, [this] { return !readerActive_; });
  --waiters_;
  dead_ = true;
  FailAllInFlight();
  changed_.notify_all();
  lock.unlock();
  views_.clear();
  region_.reset();
}

void DeviceHandle::ReleaseInForkedChild() {
  if (releasedInChild_) return;
  releasedInChild_ = true;
  // Only this process's descriptor goes: no shutdown, which would end the
  // socket for the opener too.
  socket_.Close();
  views_.clear();
  if (region_) region_->RetireInForkedChild();
  region_.reset();
}

}  // namespace win
