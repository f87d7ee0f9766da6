/*
 * Keeps waiting starts by sequence number, with a per-axis counter behind the combined axis mask;
 * Add and Leave must change both together.
 */
#include "FastStartTable.h"

namespace vexo {

void FastStartTable::Add(const Start& start) {
  Slot(start.seq) = start;
  ++count_;
  ForEachAxis(start.axes, [this](unsigned axis) { ++waiting_[axis]; });
  axes_ |= start.axes;
}

std::optional<FastStartTable::Start> FastStartTable::Take(std::uint16_t seq) {
  Start& start = Slot(seq);
  // A cleared slot has seq 0, so only the axes test stops Take(0) from finding it.
  if (start.axes == 0 || start.seq != seq) return std::nullopt;
  return Leave(start);
}

FastStartTable::Start FastStartTable::Leave(Start& start) {
  const Start left = start;
  start = Start{};
  --count_;
  ForEachAxis(left.axes, [this](unsigned axis) {
    // Other starts may still wait with this axis.
    if (--waiting_[axis] == 0) axes_ &= ~AxisBit(axis);
  });
  return left;
}

void FastStartTable::ForgetPoster(const HandleFastStarts* poster) {
  if (count_ == 0) return;
  for (Start& start : slots_)
    if (start.poster == poster) start.poster = nullptr;
}

}  // namespace vexo
