#pragma once
// Fast starts of one network whose answer has not come yet: starts posted
// with no request waiting for the board's answer (flag 0x10), each with the
// axes it names and the record of the handle that posted it. The answer,
// which arrives later as a deferred answer, decides whether those axes move
// or read the board's refusal; until it comes their marks hold.
//
// Not locked by itself: the device keeps it under the network's image lock.
// Start `seq` lives in slot seq % kSlots, so adding and taking cost the same
// however many starts wait, and nothing is allocated. A start leaves only
// with its answer, once its command's time-out plus a grace has passed, or
// when the hardware stops: none gives way to another. A start whose slot is
// still taken (by a start kSlots command numbers older that is still
// unanswered) cannot be kept; HasRoom says so before it is posted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "AxisMask.h"

namespace vexo {

struct HandleFastStarts;

class FastStartTable {
 public:
  static constexpr std::size_t kSlots = 1024;
  static constexpr std::uint32_t kTimeoutGraceMs = 500;

  struct Start {
    std::uint16_t seq = 0;
    std::uint16_t timeoutMs = 0;
    std::uint32_t postedMs = 0;
    AxisMask axes = 0;                   // the axes the start names; never 0 in the table
    HandleFastStarts* poster = nullptr;  // the posting handle's record; null once it closed
  };

  bool HasRoom(std::uint16_t seq) const { return Slot(seq).axes == 0; }
  // Keeps `start`, whose slot HasRoom found free.
  void Add(const Start& start);
  // Start `seq`, which leaves; nothing when it is not here.
  std::optional<Start> Take(std::uint16_t seq);
  // Hands each start whose time-out plus the grace has passed to `aged`,
  // after it left.
  template <class Aged>
  void TakeAged(std::uint32_t nowMs, Aged&& aged) {
    for (Start& start : slots_) {
      if (start.axes == 0 || nowMs - start.postedMs < std::uint32_t{start.timeoutMs} + kTimeoutGraceMs) continue;
      aged(Leave(start));
    }
  }
  // Hands every start to `each`, after it left.
  template <class Each>
  void TakeAll(Each&& each) {
    for (Start& start : slots_)
      if (start.axes != 0) each(Leave(start));
  }
  // The handle whose record is `poster` closed: its starts report to nobody.
  void ForgetPoster(const HandleFastStarts* poster);

  // Every axis a start here waits with, and how many starts wait with `axis`.
  AxisMask Axes() const { return axes_; }
  unsigned WaitingWith(unsigned axis) const { return waiting_[axis]; }
  std::size_t Count() const { return count_; }

 private:
  Start& Slot(std::uint16_t seq) { return slots_[seq % kSlots]; }
  const Start& Slot(std::uint16_t seq) const { return slots_[seq % kSlots]; }
  Start Leave(Start& start);

  std::array<Start, kSlots> slots_{};
  std::array<std::uint16_t, kMaxAxes> waiting_{};
  AxisMask axes_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vexo
