#pragma once
// A request to a device (open, close, clean-up, read, write, device control,
// PnP, power): its parameters, the buffered system buffer of a device-control
// request, and its completion. The host's transport creates requests and
// owns them until they complete; the driver may keep a pointer to a pending
// request and complete it later from any thread (DPC, timer), exactly once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Status.h"

namespace wdm {

class UserProcess;

enum class IrpMajor { Create, Close, Cleanup, Read, Write, DeviceControl, Pnp, Power, SystemControl };

// The driver's own per-open context, attached to the file object at open.
class FileContext {
 public:
  virtual ~FileContext() = default;
};

// One open handle of one process.
class FileObject {
 public:
  explicit FileObject(UserProcess& process) : process_(process) {}
  UserProcess& Process() const { return process_; }
  std::unique_ptr<FileContext> fsContext;

 private:
  UserProcess& process_;
};

class Irp {
 public:
  using CompletionHandler = std::function<void(Irp&)>;

  Irp(IrpMajor major, FileObject* file, CompletionHandler onComplete)
      : major_(major), file_(file), onComplete_(std::move(onComplete)) {}
  Irp(const Irp&) = delete;
  Irp& operator=(const Irp&) = delete;

  IrpMajor Major() const { return major_; }
  FileObject* File() const { return file_; }

  // Device control (buffered): one system buffer of max(input, output)
  // bytes, filled with the input; the reply is written into it.
  std::uint32_t ioControlCode = 0;
  std::uint32_t inputLength = 0;
  std::uint32_t outputLength = 0;
  std::vector<std::uint8_t> systemBuffer;
  // Read and write: the transfer length.
  std::uint32_t length = 0;

  void MarkPending() { pending_ = true; }
  bool IsPending() const { return pending_; }

  // Completes the request: the first call wins, later calls are ignored.
  // `information` (reply bytes) is clamped to the output length.
  // A later call returns once the first has finished.
  void Complete(NTSTATUS status, std::size_t information) {
    std::uint8_t open = kOpen;
    if (!completion_.compare_exchange_strong(open, kCompleting, std::memory_order_acquire)) {
      for (auto seen = open; seen != kDone; seen = completion_.load(std::memory_order_acquire)) {
        completion_.wait(seen, std::memory_order_acquire);
      }
      return;
    }
    status_ = status;
    information_ = information > outputLength && major_ == IrpMajor::DeviceControl ? outputLength : information;
    if (onComplete_) onComplete_(*this);
    completion_.store(kDone, std::memory_order_release);
    completion_.notify_all();  // no system call unless a later call waits
  }
  NTSTATUS Status() const { return status_; }
  std::size_t Information() const { return information_; }

 private:
  IrpMajor major_;
  FileObject* file_;
  CompletionHandler onComplete_;
  bool pending_ = false;
  static constexpr std::uint8_t kOpen = 0, kCompleting = 1, kDone = 2;
  std::atomic<std::uint8_t> completion_{kOpen};
  NTSTATUS status_ = STATUS_PENDING;
  std::size_t information_ = 0;
};

}  // namespace wdm
