#pragma once
// The speed of a drive's position target, read from the whole counts it is
// given cycle by cycle, each time the target changes: from the newest
// change back to the latest one at least kSpan counts before it, or to the
// oldest change of the last kWindow cycles. A fast target reads its speed
// over the last few cycles, so that the reading keeps up while it speeds
// up, with the rounding of its counts below 1/kSpan of it; a target slower
// than a count a cycle (which changes only now and then) reads its true
// speed once it has changed twice within the window.
// Not thread-safe: its drive's network guards it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace sim {

class TargetSpeed {
 public:
  static constexpr std::uint64_t kWindow = 32;
  static constexpr std::int64_t kSpan = 64;

  // The target of the next cycle. Returns the speed in counts per cycle
  // when the target changed and the window holds an earlier change.
  std::optional<double> Take(std::int32_t target) {
    ++cycle_;
    const bool changed = !last_ || *last_ != target;
    last_ = target;
    if (changed) Push({cycle_, target});
    while (count_ > 0 && At(0).cycle + kWindow <= cycle_) Pop();
    if (!changed || count_ < 2) return std::nullopt;
    const Change& to = At(count_ - 1);
    std::size_t from = count_ - 2;
    while (from > 0 && Distance(At(from), to) < kSpan) --from;
    return static_cast<double>(Distance(At(from), to)) / static_cast<double>(to.cycle - At(from).cycle);
  }
  // Whether the target has not changed over the window.
  bool Standing() const { return count_ == 0; }
  // Forgets the targets taken (the next one starts anew).
  void Reset() { *this = TargetSpeed(); }

 private:
  struct Change {
    std::uint64_t cycle = 0;
    std::int32_t target = 0;
  };
  static std::int64_t Distance(const Change& from, const Change& to) {
    return std::llabs(std::int64_t{to.target} - from.target);
  }
  // The n-th change of the window, oldest first.
  const Change& At(std::size_t n) const { return changes_[(first_ + n) % kWindow]; }
  void Push(const Change& change) {
    changes_[(first_ + count_) % kWindow] = change;
    if (count_ < kWindow) {
      ++count_;
    } else {
      first_ = (first_ + 1) % kWindow;
    }
  }
  void Pop() {
    first_ = (first_ + 1) % kWindow;
    --count_;
  }

  std::array<Change, kWindow> changes_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::uint64_t cycle_ = 0;
  std::optional<std::int32_t> last_;
};

}  // namespace sim
