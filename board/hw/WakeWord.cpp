/*
 * Puts threads to sleep in the kernel on one 32-bit counter and gets them up again when another
 * thread increments it. WaitUntil turns its deadline into an absolute time and sleeps at most once
 * per call; Change enters the kernel only when the shared count of sleepers is not zero.
 */
#include "hw/WakeWord.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <type_traits>

namespace sim {
namespace {

static_assert(std::is_same_v<WakeWord::Clock, std::chrono::steady_clock>,
              "the absolute deadline is given on CLOCK_MONOTONIC, the steady clock's own");

long Futex(const std::atomic<std::uint32_t>& word, int operation, std::uint32_t value, const timespec* deadline) {
  // The kernel reads the word; the atomic is only its 32 bits.
  return ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), operation | FUTEX_PRIVATE_FLAG, value,
                   deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

}  // namespace

void WakeWord::WaitUntil(std::uint32_t seen, Clock::time_point deadline) const {
  const auto since = deadline.time_since_epoch();
  // A deadline at or before the clock's epoch has passed already, and the kernel refuses a
  // negative time.
  if (since.count() <= 0) return;
  timespec at{};
  const bool timed = deadline != Clock::time_point::max();
  if (timed) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    at = {static_cast<time_t>(seconds.count()),
          static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
  }
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  if (word_.load(std::memory_order_seq_cst) == seen) Futex(word_, FUTEX_WAIT_BITSET, seen, timed ? &at : nullptr);
  // Relaxed is enough here: a count seen too high only costs a needless wake call.
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void WakeWord::Change() {
  word_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) != 0) {
    Futex(word_, FUTEX_WAKE_BITSET, static_cast<std::uint32_t>(INT_MAX), nullptr);
  }
}

}  // namespace sim
