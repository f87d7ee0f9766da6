#pragma once
// Cancel-safe request queue managed by the driver: one request at a time is
// started (StartIo); the others wait in order. The driver calls
// StartNextPacket when the current request is done. CleanUp cancels the
// waiting requests of one file object (STATUS_CANCELLED).

#include <cstddef>
#include <deque>
#include <mutex>

#include "Irp.h"

namespace wdm {

class RequestQueue {
 public:
  RequestQueue() = default;
  virtual ~RequestQueue() = default;
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // Marks the request pending; starts it at once when the queue is idle.
  // Returns STATUS_PENDING.
  NTSTATUS QueueIrp(Irp& irp);
  // The current request is done: start the next waiting one, if any.
  void StartNextPacket();
  // Cancels every waiting request of `file` (the current one is not touched).
  void CleanUp(FileObject* file);
  // Cancels every waiting request.
  void CancelAll();

  std::size_t WaitingCount() const;
  bool Busy() const;

 protected:
  virtual void StartIo(Irp& irp) = 0;

 private:
  void RunStarts();

  mutable std::mutex mutex_;
  std::deque<Irp*> waiting_;
  bool busy_ = false;
  bool starting_ = false;   // a thread is inside RunStarts
  bool startNext_ = false;  // StartNextPacket called while starting_
};

}  // namespace wdm
