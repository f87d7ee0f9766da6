#include "IxMapMirror.h"

#include <algorithm>
#include <mutex>

#include "SharedWord.h"

namespace vexo {

namespace {

// Axes first, count and mapped mark last: a reader that sees the count
// sees its axes.
void Publish(TEcmIxMap& entry, const TEcmIxMap& value) {
  for (std::size_t i = 0; i < kMaxIxMapAxes; ++i) StoreShared(entry.Axes[i], value.Axes[i]);
  StoreShared(entry.AxisCount, value.AxisCount);
  StoreShared(entry.Mapped, value.Mapped);
}

TEcmIxMap Snapshot(const TEcmIxMap& entry) {
  TEcmIxMap value{};
  value.Mapped = LoadShared(entry.Mapped);
  value.AxisCount = LoadShared(entry.AxisCount);
  for (std::size_t i = 0; i < kMaxIxMapAxes; ++i) value.Axes[i] = LoadShared(entry.Axes[i]);
  return value;
}

}  // namespace

void IxMapMirror::Posted(std::uint16_t seq, unsigned map, std::span<const std::uint8_t> axes) {
  if (map >= kMaxIxMaps || axes.size() > kMaxIxMapAxes) return;
  TEcmIxMap mapped{};
  mapped.Mapped = 1;
  mapped.AxisCount = static_cast<std::uint8_t>(axes.size());
  std::copy(axes.begin(), axes.end(), mapped.Axes);

  std::lock_guard lock(lock_);
  if (openCount_ == open_.size()) {
    std::move(open_.begin() + 1, open_.end(), open_.begin());
    --openCount_;
  }
  open_[openCount_++] = {seq, map, Snapshot(table_[map])};
  Publish(table_[map], mapped);
}

void IxMapMirror::Answered(std::uint16_t seq, bool refused) {
  std::lock_guard lock(lock_);
  const auto end = open_.begin() + static_cast<std::ptrdiff_t>(openCount_);
  const auto found = std::find_if(open_.begin(), end, [seq](const OpenCommand& c) { return c.seq == seq; });
  if (found == end) return;
  const OpenCommand answered = *found;
  std::move(found + 1, end, found);
  --openCount_;
  if (!refused) return;
  // A later command on the same map replaced what this one put there: the
  // table shows that one until its own outcome, which then falls back to
  // what the board still holds.
  const auto later = std::find_if(found, open_.begin() + static_cast<std::ptrdiff_t>(openCount_),
                                  [&](const OpenCommand& c) { return c.map == answered.map; });
  if (later != open_.begin() + static_cast<std::ptrdiff_t>(openCount_)) {
    later->replaced = answered.replaced;
    return;
  }
  Publish(table_[answered.map], answered.replaced);
}

}  // namespace vexo
