#pragma once
// Fast starts of one network whose answer has not come yet: starts posted
// with no request waiting for the board's answer (flag 0x10), each with
// the axes it marked move-pending. The answer, which arrives later as a
// deferred answer, decides whether those axes move or read the board's
// refusal; until it comes their marks hold.
//
// Not locked by itself: the device keeps it under the network's image lock.
// A fixed table in posting order, no allocation on the command path; when
// it is full the oldest start gives way (its marks then end as those of
// any start do). A start whose answer never comes leaves once its
// command's time-out plus a grace has passed, as its tracked index does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "AxisMask.h"

namespace vexo {

class FastStartTable {
 public:
  static constexpr std::size_t kMaxEntries = 64;
  static constexpr std::uint32_t kTimeoutGraceMs = 500;

  // The start `seq` waits for its answer; the result is the axes of a start
  // that gave way to it (a full table, or an old start of the same number).
  AxisMask Add(std::uint16_t seq, AxisMask axes, std::uint16_t timeoutMs, std::uint32_t nowMs);
  // The axes of start `seq`, which leaves; nothing when it is not here.
  std::optional<AxisMask> Take(std::uint16_t seq);
  // The starts whose time-out plus the grace has passed leave: their axes.
  AxisMask TakeAged(std::uint32_t nowMs);
  void Clear() { count_ = 0; }
  // Every axis a start here waits with.
  AxisMask Axes() const;

 private:
  struct Entry {
    std::uint16_t seq = 0;
    std::uint16_t timeoutMs = 0;
    std::uint32_t postedMs = 0;
    AxisMask axes = 0;
  };
  AxisMask RemoveAt(std::size_t index);

  std::array<Entry, kMaxEntries> entries_{};
  std::size_t count_ = 0;
};

}  // namespace vexo
