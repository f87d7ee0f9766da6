#include "Dpc.h"

#include "Level.h"

namespace wdm {

Dpc::Dpc(Routine routine) : routine_(std::move(routine)) {
  worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
}

Dpc::~Dpc() {
  worker_.request_stop();
  changed_.notify_all();
}

bool Dpc::Insert(std::uint32_t argument1, std::uint32_t argument2) {
  bool newlyQueued;
  {
    std::lock_guard lock(mutex_);
    newlyQueued = !queued_;
    if (newlyQueued) {
      argument1_ = argument1;
      argument2_ = argument2;
      queued_ = true;
    } else {
      argument1_ |= argument1;
      argument2_ |= argument2;
    }
  }
  changed_.notify_all();
  return newlyQueued;
}

bool Dpc::Remove() {
  std::lock_guard lock(mutex_);
  const bool wasQueued = queued_;
  queued_ = false;
  if (wasQueued) changed_.notify_all();
  return wasQueued;
}

void Dpc::Flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !queued_ && !running_; });
}

std::uint64_t Dpc::RunCount() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

void Dpc::Work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (changed_.wait(lock, stop, [&] { return queued_; })) {
    const std::uint32_t argument1 = argument1_;
    const std::uint32_t argument2 = argument2_;
    queued_ = false;
    running_ = true;
    lock.unlock();
    {
      RaisedLevelScope raised;
      routine_(argument1, argument2);
    }
    lock.lock();
    running_ = false;
    ++runs_;
    changed_.notify_all();
  }
}

}  // namespace wdm
