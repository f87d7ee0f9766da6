#include "FastStartTable.h"

#include <algorithm>

namespace vexo {

AxisMask FastStartTable::RemoveAt(std::size_t index) {
  const AxisMask axes = entries_[index].axes;
  const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(index);
  std::copy(at + 1, entries_.begin() + static_cast<std::ptrdiff_t>(count_), at);
  --count_;
  return axes;
}

AxisMask FastStartTable::Add(std::uint16_t seq, AxisMask axes, std::uint16_t timeoutMs, std::uint32_t nowMs) {
  AxisMask gaveWay = Take(seq).value_or(0);
  if (count_ == kMaxEntries) gaveWay |= RemoveAt(0);
  entries_[count_++] = Entry{seq, timeoutMs, nowMs, axes};
  return gaveWay;
}

std::optional<AxisMask> FastStartTable::Take(std::uint16_t seq) {
  for (std::size_t i = 0; i < count_; ++i)
    if (entries_[i].seq == seq) return RemoveAt(i);
  return std::nullopt;
}

AxisMask FastStartTable::TakeAged(std::uint32_t nowMs) {
  AxisMask aged = 0;
  for (std::size_t i = count_; i-- > 0;) {
    const Entry& entry = entries_[i];
    if (nowMs - entry.postedMs >= std::uint32_t{entry.timeoutMs} + kTimeoutGraceMs) aged |= RemoveAt(i);
  }
  return aged;
}

AxisMask FastStartTable::Axes() const {
  AxisMask axes = 0;
  for (std::size_t i = 0; i < count_; ++i) axes |= entries_[i].axes;
  return axes;
}

}  // namespace vexo
