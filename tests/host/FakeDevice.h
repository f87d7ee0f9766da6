#pragma once
// A device for transport tests: maps its blocks at open, answers a handful
// of control codes (echo, stay pending, copy from and to the caller, event
// reference, failure), reads and writes, cancels a handle's pending
// requests at clean-up and keeps a log of every handle's life.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceObject.h"
#include "SharedBlock.h"

namespace hosttest {

enum FakeCode : std::uint32_t {
  kEcho = 1,         // output = input
  kPend = 2,         // stays pending until CompletePending or clean-up
  kCopyIn = 3,       // input {u64 address, u32 length}: output = the caller's bytes there
  kCopyOut = 4,      // input {u64 address, bytes...}: writes the bytes there
  kViewAddresses = 5,// output: the view address of every block of this handle (u64 each)
  kFail = 6,         // fails with an invalid-parameter status
  kSetEvent = 7,     // input {u64 event handle}: references the caller's event and sets it
  kBlock = 8,        // blocks in the dispatch until ReleaseBlocked
};

inline constexpr wdm::NTSTATUS kStatusAccessViolation = static_cast<wdm::NTSTATUS>(0xC0000005);

struct HandleRecord {
  int id = 0;
  int pid = 0;
  bool cleanedUp = false;
  bool closed = false;
  int pendingAtCleanup = 0;  // requests it still had pending when clean-up ran
};

class FakeDevice final : public wdm::DeviceObject {
 public:
  explicit FakeDevice(std::string name, std::size_t blockCount = 2, std::size_t blockSize = 5000);

  const std::string& Name() const override { return name_; }
  wdm::NTSTATUS Dispatch(wdm::Irp& irp) override;

  // Completes every pending request, from the calling thread.
  void CompletePending(wdm::NTSTATUS status, std::size_t information = 0);
  std::size_t PendingCount() const;
  std::size_t BlockedCount() const;
  void ReleaseBlocked();
  std::vector<HandleRecord> Handles() const;
  std::uint64_t BytesWritten() const;
  wdm::SharedBlock& Block(std::size_t index) { return *blocks_.at(index); }

  // Waits until `condition` holds for the device (checked on every change).
  bool WaitUntil(const std::function<bool(const FakeDevice&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  void FailOpens(bool fail);

 private:
  wdm::NTSTATUS Create(wdm::Irp& irp);
  wdm::NTSTATUS Control(wdm::Irp& irp);
  void Changed();

  std::string name_;
  std::vector<std::unique_ptr<wdm::SharedBlock>> blocks_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<HandleRecord> handles_;
  std::vector<wdm::Irp*> pending_;
  std::uint64_t bytesWritten_ = 0;
  std::uint64_t generation_ = 0;
  std::size_t blocked_ = 0;
  bool releaseBlocked_ = false;
  bool failOpens_ = false;
  int nextHandleId_ = 1;
};

}  // namespace hosttest
