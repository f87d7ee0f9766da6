/*
 * Dispatch answers each request by its major code and completes it before returning, except for
 * kPend, whose request stays in pending_ until Cleanup of its handle or CompletePending takes it
 * out. Create attaches a context to the file object, and the later requests of that handle rely on
 * it. mutex_ guards the handle log, the pending list, the counters and the flags. Changed advances
 * generation_ and wakes changed_, on which both WaitUntil and a kBlock dispatch sleep.
 */
#include "FakeDevice.h"

#include <algorithm>
#include <cstring>

#include "Irp.h"
#include "UserProcess.h"

namespace hosttest {
namespace {

// Per-handle state: id matches the HandleRecord in handles_, and views holds one mapped address
// per block, in block order, until Close unmaps them.
struct FakeFileContext final : wdm::FileContext {
  int id = 0;
  std::vector<std::uint64_t> views;
};

// The cast is unchecked, so it is valid only after Create has stored its context.
FakeFileContext& ContextOf(wdm::Irp& irp) { return static_cast<FakeFileContext&>(*irp.File()->fsContext); }

// Copying the bytes avoids an unaligned read. There is no bounds check, so callers first make sure
// that inputLength covers the offset plus the size.
template <typename T>
T ReadAt(const std::vector<std::uint8_t>& buffer, std::size_t offset) {
  T value{};
  std::memcpy(&value, buffer.data() + offset, sizeof value);
  return value;
}

wdm::NTSTATUS Finish(wdm::Irp& irp, wdm::NTSTATUS status, std::size_t information = 0) {
  irp.Complete(status, information);
  return status;
}

}  // namespace

FakeDevice::FakeDevice(std::string name, std::size_t blockCount, std::size_t blockSize) : name_(std::move(name)) {
  for (std::size_t i = 0; i < blockCount; ++i) blocks_.push_back(std::make_unique<wdm::SharedBlock>("fake", blockSize));
}

// Called with mutex_ held, so that a waiter cannot miss the new generation between testing it and
// going to sleep.
void FakeDevice::Changed() {
  ++generation_;
  changed_.notify_all();
}

wdm::NTSTATUS FakeDevice::Dispatch(wdm::Irp& irp) {
  switch (irp.Major()) {
    case wdm::IrpMajor::Create:
      return Create(irp);
    case wdm::IrpMajor::Cleanup: {
      const int id = ContextOf(irp).id;
      std::vector<wdm::Irp*> cancelled;
      {
        std::lock_guard lock(mutex_);
        // Taking the requests out under the lock keeps CompletePending from completing them a
        // second time; they are completed only after the lock is released.
        std::erase_if(pending_, [&](wdm::Irp* p) {
          if (ContextOf(*p).id != id) return false;
          cancelled.push_back(p);
          return true;
        });
        for (auto& handle : handles_) {
          if (handle.id == id) {
            handle.cleanedUp = true;
            handle.pendingAtCleanup = static_cast<int>(cancelled.size());
          }
        }
        Changed();
      }
      for (wdm::Irp* p : cancelled) p->Complete(wdm::STATUS_CANCELLED, 0);
      return Finish(irp, wdm::STATUS_SUCCESS);
    }
    case wdm::IrpMajor::Close: {
      FakeFileContext& context = ContextOf(irp);
      // Unmapping comes first, so a test that sees closed set knows the views are gone.
      for (std::uint64_t view : context.views) irp.File()->Process().UnmapBlock(view);
      std::lock_guard lock(mutex_);
      for (auto& handle : handles_) {
        if (handle.id == context.id) handle.closed = true;
      }
      Changed();
      return Finish(irp, wdm::STATUS_SUCCESS);
    }
    case wdm::IrpMajor::Read:
      // Byte i holds i modulo 256, so offset 257 reads as 1.
      for (std::size_t i = 0; i < irp.systemBuffer.size(); ++i) irp.systemBuffer[i] = static_cast<std::uint8_t>(i);
      return Finish(irp, wdm::STATUS_SUCCESS, irp.length);
    case wdm::IrpMajor::Write: {
      std::lock_guard lock(mutex_);
      bytesWritten_ += irp.length;
      return Finish(irp, wdm::STATUS_SUCCESS, irp.length);
    }
    case wdm::IrpMajor::DeviceControl:
      return Control(irp);
    default:
      return Finish(irp, wdm::STATUS_NOT_IMPLEMENTED);
  }
}

wdm::NTSTATUS FakeDevice::Create(wdm::Irp& irp) {
  auto context = std::make_unique<FakeFileContext>();
  {
    std::lock_guard lock(mutex_);
    // A refused open uses up no id, leaves no record and attaches no context.
    if (failOpens_) return Finish(irp, wdm::STATUS_INSUFFICIENT_RESOURCES);
    context->id = nextHandleId_++;
  }
  for (const auto& block : blocks_) context->views.push_back(irp.File()->Process().MapBlock(*block));
  const int id = context->id;
  irp.File()->fsContext = std::move(context);
  std::lock_guard lock(mutex_);
  handles_.push_back(HandleRecord{id, irp.File()->Process().ProcessId()});
  Changed();
  return Finish(irp, wdm::STATUS_SUCCESS);
}

wdm::NTSTATUS FakeDevice::Control(wdm::Irp& irp) {
  wdm::UserProcess& caller = irp.File()->Process();
  std::vector<std::uint8_t>& buffer = irp.systemBuffer;
  switch (irp.ioControlCode) {
    case kEcho:
      return Finish(irp, wdm::STATUS_SUCCESS, std::min(irp.inputLength, irp.outputLength));
    case kPend: {
      std::lock_guard lock(mutex_);
      // Marked and listed under one lock, so neither CompletePending nor Cleanup can complete the
      // request before it is marked pending.
      irp.MarkPending();
      pending_.push_back(&irp);
      Changed();
      return wdm::STATUS_PENDING;
    }
    case kCopyIn: {
      if (irp.inputLength < 12) return Finish(irp, wdm::STATUS_INVALID_PARAMETER);
      const auto address = ReadAt<std::uint64_t>(buffer, 0);
      const auto length = ReadAt<std::uint32_t>(buffer, 8);
      // Checked before the allocation, so the caller's number cannot size it freely: with an
      // outputLength of 16, a length of 17 is refused.
      if (length > irp.outputLength) return Finish(irp, wdm::STATUS_INVALID_PARAMETER);
      std::vector<std::uint8_t> copied(length);
      if (!caller.CopyFromUser(copied.data(), address, length)) return Finish(irp, kStatusAccessViolation);
      std::copy(copied.begin(), copied.end(), buffer.begin());
      return Finish(irp, wdm::STATUS_SUCCESS, length);
    }
    case kCopyOut: {
      if (irp.inputLength < 8) return Finish(irp, wdm::STATUS_INVALID_PARAMETER);
      const auto address = ReadAt<std::uint64_t>(buffer, 0);
      if (!caller.CopyToUser(address, buffer.data() + 8, irp.inputLength - 8)) return Finish(irp, kStatusAccessViolation);
      return Finish(irp, wdm::STATUS_SUCCESS);
    }
    case kViewAddresses: {
      const auto& views = ContextOf(irp).views;
      // Two views make 16 bytes; an output length of 12 cuts the second address in half.
      const std::size_t bytes = std::min<std::size_t>(views.size() * 8, irp.outputLength);
      std::memcpy(buffer.data(), views.data(), bytes);
      return Finish(irp, wdm::STATUS_SUCCESS, bytes);
    }
    case kSetEvent: {
      if (irp.inputLength < 8) return Finish(irp, wdm::STATUS_INVALID_PARAMETER);
      auto event = caller.ReferenceEvent(ReadAt<std::uint64_t>(buffer, 0));
      if (!event) return Finish(irp, wdm::STATUS_INVALID_PARAMETER);
      event->Set();
      return Finish(irp, wdm::STATUS_SUCCESS);
    }
    case kFail:
      return Finish(irp, wdm::STATUS_INVALID_PARAMETER);
    case kBlock: {
      std::unique_lock lock(mutex_);
      ++blocked_;
      Changed();
      // The wait gives up mutex_, so other requests can still be served. releaseBlocked_ stays
      // true once set, so later kBlock requests pass straight through.
      changed_.wait(lock, [this] { return releaseBlocked_; });
      --blocked_;
      Changed();
      lock.unlock();
      return Finish(irp, wdm::STATUS_SUCCESS);
    }
    default:
      return Finish(irp, wdm::STATUS_INVALID_DEVICE_REQUEST);
  }
}

void FakeDevice::CompletePending(wdm::NTSTATUS status, std::size_t information) {
  std::vector<wdm::Irp*> completing;
  {
    std::lock_guard lock(mutex_);
    completing.swap(pending_);
    Changed();
  }
  for (wdm::Irp* irp : completing) irp->Complete(status, information);
}

std::size_t FakeDevice::PendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::size_t FakeDevice::BlockedCount() const {
  std::lock_guard lock(mutex_);
  return blocked_;
}

void FakeDevice::ReleaseBlocked() {
  std::lock_guard lock(mutex_);
  releaseBlocked_ = true;
  Changed();
}

std::vector<HandleRecord> FakeDevice::Handles() const {
  std::lock_guard lock(mutex_);
  return handles_;
}

std::uint64_t FakeDevice::BytesWritten() const {
  std::lock_guard lock(mutex_);
  return bytesWritten_;
}

bool FakeDevice::WaitUntil(const std::function<bool(const FakeDevice&)>& condition,
                           std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::unique_lock lock(mutex_);
    // The condition runs unlocked because it may call PendingCount or Handles, which lock mutex_
    // themselves. Reading generation_ beforehand closes the gap: if it was 4 and a change makes it
    // 5 while the condition runs, the wait returns at once and the condition is tested again.
    const std::uint64_t seen = generation_;
    lock.unlock();
    if (condition(*this)) return true;
    lock.lock();
    if (!changed_.wait_until(lock, deadline, [&] { return generation_ != seen; })) {
      lock.unlock();
      return condition(*this);
    }
  }
}

void FakeDevice::FailOpens(bool fail) {
  std::lock_guard lock(mutex_);
  failOpens_ = fail;
}

}  // namespace hosttest
