#pragma once
// Deferred procedure call of one device: a worker thread that runs the
// routine at raised level with two 32-bit arguments. Inserting while a call
// is already queued (not yet running) merges the new arguments into the
// queued ones with OR, so no interrupt word is lost; a call inserted while
// the routine runs is queued for a further run.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace wdm {

class Dpc {
 public:
  using Routine = std::function<void(std::uint32_t argument1, std::uint32_t argument2)>;

  explicit Dpc(Routine routine);
  ~Dpc();
  Dpc(const Dpc&) = delete;
  Dpc& operator=(const Dpc&) = delete;

  // True when a new call was queued; false when merged into a queued one.
  bool Insert(std::uint32_t argument1, std::uint32_t argument2);
  // Drops a queued call that has not started; true when one was dropped.
  bool Remove();
  // Waits until no call is queued or running. Not from the routine itself.
  void Flush();

  std::uint64_t RunCount() const;

 private:
  void Work(std::stop_token stop);

  Routine routine_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  bool queued_ = false;
  bool running_ = false;
  std::uint32_t argument1_ = 0;
  std::uint32_t argument2_ = 0;
  std::uint64_t runs_ = 0;
  std::jthread worker_;
};

}  // namespace wdm
