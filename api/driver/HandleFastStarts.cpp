/*
 * Records per axis how a handle's latest fast start ended. Posted opens the record, Ended closes
 * it, and Report filters out refusals that a later move has made stale.
 */
#include "HandleFastStarts.h"

#include "SharedWord.h"

namespace vexo {

void HandleFastStarts::Posted(std::uint16_t seq, AxisMask started) {
  ForEachAxis(started, [&](unsigned axis) { axes[axis].seq = seq; });
  pending |= started;
  unmoved &= ~started;
}

void HandleFastStarts::Ended(std::uint16_t seq, AxisMask started, std::int32_t result,
                             const std::uint32_t (&moveOn)[kMaxAxes]) {
  ForEachAxis(started & pending, [&](unsigned axis) {
    Axis& record = axes[axis];
    // If start 7 was followed by start 9 on this axis, the end of 7 must not close the record of
    // 9.
    if (record.seq != seq) return;
    pending &= ~AxisBit(axis);
    if (result >= 0) return;
    record.result = result;
    record.moveOn = LoadShared(moveOn[axis]);
    unmoved |= AxisBit(axis);
  });
}

TFastStartOutcomes HandleFastStarts::Report(const std::uint32_t (&moveOn)[kMaxAxes]) const {
  TFastStartOutcomes report{};
  report.Pending = pending;
  ForEachAxis(unmoved, [&](unsigned axis) {
    const Axis& record = axes[axis];
    // A changed counter means the axis has moved on since the refusal.
    if (record.moveOn != LoadShared(moveOn[axis])) return;
    report.Refused |= AxisBit(axis);
    report.Result[axis] = record.result;
    report.MoveOn[axis] = record.moveOn;
  });
  return report;
}

}  // namespace vexo
