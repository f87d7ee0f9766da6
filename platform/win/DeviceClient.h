#pragma once
// The library's handle to a device served by the driver host: the open
// (CreateFileA on a device path), overlapped device-control requests
// (DeviceIoControl, then GetOverlappedResult with waiting), reads and writes,
// and the close (CloseHandle). Any number of threads may have requests in
// flight on one handle; each waits only for its own.
//
//   DWORD error = 0;
//   auto handle = win::DeviceHandle::Open(path, error);   // error: errno value
//   win::IoRequest io;
//   if (handle->StartIoControl(code, &block, 128, &reply, n + 4, io) == win::IoError::kIoPending) {
//     const win::IoCompletion done = handle->Wait(io);
//   }
//
// The blocks the driver shares with the process are mapped at open and stay
// mapped until the handle closes.
//
// The handle's socket is held (HeldFd.h): each request checks, as it is
// sent, that the number still names it. A socket the application closed
// (and whose number it may have given to a file of its own) ends the
// handle as a host that went away does: its requests end with kBrokenPipe
// and nothing is sent, read, shut down or closed through the number.
//
// A handle belongs to the process that opened it. In a process forked from
// it, the inherited copy serves no request (kInvalidHandle: the driver
// would reach the opener's memory, not this process's) and closing it
// releases only the child's own copies: the opener's handle goes on.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "DeviceMessageReader.h"
#include "DeviceView.h"
#include "HeldFd.h"
#include "ViewRegion.h"
#include "WinTypes.h"

namespace win {

// Error codes of requests, with the values Windows gives them.
struct IoError {
  static constexpr DWORD kSuccess = 0;
  static constexpr DWORD kInvalidFunction = 1;     // the driver does not serve the request
  static constexpr DWORD kAccessDenied = 5;        // the host refused this process
  static constexpr DWORD kInvalidHandle = 6;       // the handle is closed, or was inherited by a forked process
  static constexpr DWORD kGenFailure = 31;         // the driver failed the request
  static constexpr DWORD kInvalidParameter = 87;   // the driver refused the parameters
  static constexpr DWORD kBrokenPipe = 109;        // the driver host went away
  static constexpr DWORD kNoSystemResources = 1450;
  static constexpr DWORD kOperationAborted = 995;  // cancelled
  static constexpr DWORD kIoPending = 997;         // in flight: wait for it
};

struct IoCompletion {
  DWORD error = IoError::kSuccess;  // kSuccess when the driver completed it with a success status
  std::int32_t status = 0;          // the driver's completion status
  DWORD bytes = 0;                  // bytes the driver returned (output, read) or took (write)
};

class DeviceHandle;

// The record of one request in flight (the OVERLAPPED of the call). It
// belongs to the caller, must stay in place until Wait returned, and may be
// reused afterwards. Destroying it while its request is in flight abandons
// the request: its output buffer is no longer written.
class IoRequest {
 public:
  IoRequest() = default;
  ~IoRequest();
  IoRequest(const IoRequest&) = delete;
  IoRequest& operator=(const IoRequest&) = delete;

 private:
  friend class DeviceHandle;
  DeviceHandle* handle_ = nullptr;  // while in flight
  std::uint32_t id_ = 0;
  std::uint8_t* output_ = nullptr;
  DWORD outputCapacity_ = 0;
  bool done_ = false;
  IoCompletion result_;
};

class DeviceHandle {
 public:
  // Opens the device at `devicePath` for overlapped requests. On failure
  // returns null and sets `error` to a positive system error code (errno
  // values: ENOENT no such device, ECONNREFUSED no host serving it, EPROTO
  // a host speaking another protocol, ETIMEDOUT, or the open's own failure
  // as ENOMEM, ENODEV or EIO; EMFILE when the device's handles, this
  // process's or this user's are as many as the host allows; EACCES when
  // this user may not open the device, the host refuses this process, or
  // the process serving the device is not one to hand this process's memory
  // to (HostTrust.h): then `refusal`, when given, says which check failed).
  static std::unique_ptr<DeviceHandle> Open(const std::string& devicePath, DWORD& error,
                                            std::string* refusal = nullptr);

  // Closes the handle if still open.
  ~DeviceHandle();
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;

  // Starts a request. Returns kIoPending when it is in flight (then Wait
  // for it) or the error that kept it from being sent. The input is sent
  // at once; the output buffer must stay valid until Wait returned.
  DWORD StartIoControl(DWORD controlCode, const void* input, DWORD inputLength, void* output, DWORD outputLength,
                       IoRequest& io);
  // The same for a request whose input refers to `callerBytes`, a range of
  // this process's memory the driver reads (a board command's header and
  // data): a small range goes along with the request, so that the driver's
  // reads of it need not reach into the process; they see the bytes as they
  // were when the request started.
  DWORD StartIoControl(DWORD controlCode, const void* input, DWORD inputLength, void* output, DWORD outputLength,
                       std::span<const std::uint8_t> callerBytes, IoRequest& io);
  // The same for a request whose input names `handle`, a descriptor of this
  // process the driver references (an event it sets): the descriptor goes
  // along with the request, since the host may not take it out of this
  // process. A handle that is no open descriptor goes as its number alone,
  // which the driver finds no handle for.
  DWORD StartIoControlPassing(DWORD controlCode, const void* input, DWORD inputLength, void* output,
                              DWORD outputLength, int handle, IoRequest& io);
  DWORD StartRead(void* buffer, DWORD length, IoRequest& io);
  DWORD StartWrite(const void* buffer, DWORD length, IoRequest& io);

  // Waits for a request started on this handle. A request whose handle
  // closes or whose host goes away ends with kBrokenPipe.
  IoCompletion Wait(IoRequest& io);

  // StartIoControl and Wait in one.
  IoCompletion IoControl(DWORD controlCode, const void* input, DWORD inputLength, void* output, DWORD outputLength,
                         std::span<const std::uint8_t> callerBytes = {});
  IoCompletion IoControlPassing(DWORD controlCode, const void* input, DWORD inputLength, void* output,
                                DWORD outputLength, int handle);

  // Ends the handle: the host runs the driver's clean-up and close, which
  // this call waits for (bounded), then every request still in flight ends
  // with kBrokenPipe and the views are retired. Idempotent. In a forked
  // process it only lets go of the inherited copy, without waiting.
  void Close();

  // The blocks mapped at open, in the order the driver mapped them.
  std::span<const DeviceView> Views() const { return views_; }
  pid_t HostProcessId() const { return hostPid_; }

 private:
  friend class IoRequest;
  DeviceHandle(HeldFd socket, pid_t hostPid, ViewRegion region, std::vector<DeviceView> views);

  // True in a process forked from the one that opened the handle.
  bool InForkedChild() const;
  void ReleaseInForkedChild();

  // What goes along with a request besides its input: a copy of the
  // caller's memory (DeviceControlCarrying) or a descriptor (DeviceControlPassing).
  struct Along {
    std::span<const std::uint8_t> carried;
    int passedFd = -1;
  };
  DWORD Start(devproto::MessageKind kind, DWORD code, const void* input, DWORD inputLength, std::uint64_t argument,
              void* output, DWORD outputCapacity, IoRequest& io, Along along);
  // Wait; `justSent` when the request was sent by this thread a moment
  // ago, so that its first read follows the check the sending made.
  IoCompletion Await(IoRequest& io, bool justSent);
  // Reads one message as the handle's reader; false when the stream ended.
  // The socket is checked first (HeldFd.h) unless `justChecked`.
  bool ReadAndDeliver(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout, bool& timedOut,
                      bool justChecked = false);
  // The socket's number no longer names it (the application closed it): the
  // handle ends as if its host had gone, and nothing goes through the number.
  void Lose();
  void Deliver(const devproto::MessageHeader& header, std::span<const std::uint8_t> payload);
  void FailAllInFlight();
  void Unregister(IoRequest& io);

  HeldFd socket_;  // checked once per request, as it is sent
  pid_t hostPid_;
  unsigned forkGeneration_;
  std::optional<ViewRegion> region_;
  std::vector<DeviceView> views_;
  bool releasedInChild_ = false;
  std::mutex sendMutex_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<IoRequest*> inFlight_;
  std::uint32_t nextId_ = 1;
  std::size_t waiters_ = 0;
  bool readerActive_ = false;
  bool dead_ = false;
  bool closed_ = false;
  DeviceMessageReader reader_;
};

}  // namespace win
