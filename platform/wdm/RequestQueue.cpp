/*
 * Hands requests to StartIo one at a time from a single loop, RunStarts. busy_ is claimed under
 * the mutex by whoever finds the queue idle, and StartIo and Complete are called with the mutex
 * released, so they may call back into the queue.
 */
#include "RequestQueue.h"

#include <vector>

namespace wdm {

NTSTATUS RequestQueue::QueueIrp(Irp& irp) {
  // Marked before it is queued, because from then on another thread may start or cancel it.
  irp.MarkPending();
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(&irp);
    if (busy_) return STATUS_PENDING;
    busy_ = true;
  }
  RunStarts();
  return STATUS_PENDING;
}

void RequestQueue::StartNextPacket() {
  {
    std::lock_guard lock(mutex_);
    if (starting_) {
      // Called from inside StartIo: the running loop starts the next one,
      // which keeps the stack flat.
      startNext_ = true;
      return;
    }
    if (waiting_.empty()) {
      busy_ = false;
      return;
    }
  }
  RunStarts();
}

// If requests A and B both finish inside StartIo, each sets startNext_ and the loop runs again;
// the third pass finds the queue empty and clears busy_.
void RequestQueue::RunStarts() {
  std::unique_lock lock(mutex_);
  starting_ = true;
  bool outstanding = false;  // a started request has not finished yet
  for (;;) {
    // May be true on the first pass too, when a cancel emptied the queue after the caller released
    // the mutex.
    if (waiting_.empty()) {
      busy_ = outstanding;
      break;
    }
    Irp* irp = waiting_.front();
    waiting_.pop_front();
    outstanding = true;
    startNext_ = false;
    lock.unlock();
    StartIo(*irp);
    lock.lock();
    if (!startNext_) break;  // StartIo left the request running
    outstanding = false;
  }
  startNext_ = false;
  starting_ = false;
}

void RequestQueue::CleanUp(FileObject* file) {
  std::vector<Irp*> cancelled;
  {
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if ((*it)->File() == file) {
        cancelled.push_back(*it);
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Irp* irp : cancelled) irp->Complete(STATUS_CANCELLED, 0);
}

void RequestQueue::CancelAll() {
  std::deque<Irp*> cancelled;
  {
    std::lock_guard lock(mutex_);
    cancelled.swap(waiting_);
  }
  for (Irp* irp : cancelled) irp->Complete(STATUS_CANCELLED, 0);
}

std::size_t RequestQueue::WaitingCount() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

bool RequestQueue::Busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

}  // namespace wdm
