#include "InQueChannel.h"

#include <cstring>

namespace vexo {

namespace {

// One evaluation of a channel's start or stop trigger in state `state`:
// its new state. `timerCount` is what a timer compares with its count and
// `holdCounter` what a hold compares with its hold count (cycles since
// holding for a start trigger, captured records for a stop trigger);
// entering the hold clears it.
std::uint8_t Evaluate(const InQueTrigger& trigger, std::uint8_t state, std::uint32_t timerCount,
                      std::uint32_t& holdCounter, const std::uint8_t* image, std::uint32_t evaluations,
                      std::int32_t& edgeReference) {
  bool met;
  switch (trigger.Mode()) {
    case kInQueModeNone: return kInQueFired;
    case kInQueModeTimer: return timerCount >= trigger.Count() ? kInQueFired : kInQueHolding;
    case kInQueModeLevel: met = trigger.Condition.Met(image, evaluations, edgeReference); break;
    case kInQueModeCommon: met = trigger.Common != nullptr && trigger.Common->State != kInQueNotMet; break;
    default: return state;
  }
  if (!met) return kInQueNotMet;
  if (state == kInQueNotMet) {
    if (trigger.HoldCount() == 0) return kInQueFired;
    holdCounter = 0;
    return kInQueHolding;
  }
  // A common trigger still set fires one evaluation after the hold began;
  // a level condition once it has held for the hold count.
  if (state == kInQueHolding && trigger.Mode() == kInQueModeLevel && holdCounter < trigger.HoldCount())
    return kInQueHolding;
  return kInQueFired;
}

}  // namespace

void InQueCommonTrg::Configure(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes) {
  Mode = cfg.TrgMode;
  Condition = InQueCondition::Compile(cfg, imageBytes);
}

void InQueCommonTrg::OnInPDO(const std::uint8_t* image) {
  if (Enable == 0) return;
  ++Evaluations;
  if (Mode == kInQueModeTimer) {
    State = Evaluations >= static_cast<std::uint32_t>(Condition.Reference()) ? kInQueFired : kInQueNotMet;
  } else if (Mode == kInQueModeLevel) {
    State = Condition.Met(image, Evaluations, EdgeReference) ? kInQueFired : kInQueNotMet;
  }
}

void InQueTrigger::Set(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes, InQueCommonTrg* common) {
  Cfg = cfg;
  Condition = InQueCondition::Compile(cfg, imageBytes);
  Common = cfg.TrgMode == kInQueModeCommon ? common : nullptr;
}

void InQueTrigger::DropCommon() {
  Cfg.TrgMode = kInQueModeNone;
  Cfg.CommonTrgHandle = 0;
  Common = nullptr;
}

void InQueChannel::StartCapture(std::int16_t interval) {
  Interval = interval;
  Running = true;
  Capturing = false;
  StartState = StopState = kInQueNotMet;
  Evaluations = StartHold = Captured = IntervalCount = 0;
  StartEdge = StopEdge = 0;
}

void InQueChannel::OnInPDO(const std::uint8_t* image) {
  if (!Running) return;
  ++Evaluations;
  EvaluateStart(image);
  EvaluateStop(image);
  if (!Capturing && StartState == kInQueFired) {
    Evaluations = 0;
    IntervalCount = 0;
    Capturing = true;
  } else if (Capturing && StopState == kInQueFired) {
    Capturing = false;
    Running = false;  // ended: runs again only when started again
    return;
  }
  if (!Capturing) return;
  // The interval is a signed 16-bit count compared as an unsigned number, so
  // 0 and 1 both capture in every cycle.
  if (++IntervalCount >= static_cast<std::uint32_t>(static_cast<std::int32_t>(Interval))) {
    CaptureRecord(image);
    ++Captured;
    IntervalCount = 0;
  }
}

void InQueChannel::EvaluateStart(const std::uint8_t* image) {
  if (StartState != kInQueNotMet) {
    ++StartHold;
  } else {
    StartHold = 0;
  }
  StartState = Evaluate(Start, StartState, Evaluations, StartHold, image, Evaluations, StartEdge);
}

void InQueChannel::EvaluateStop(const std::uint8_t* image) {
  if (!Capturing) {
    Captured = 0;
    StopState = kInQueNotMet;
    return;
  }
  // The stop trigger's timer and hold count captured records.
  StopState = Evaluate(Stop, StopState, Captured, Captured, image, Evaluations, StopEdge);
}

void InQueChannel::CaptureRecord(const std::uint8_t* image) {
  std::uint8_t* record = Fifo.WriteSlot();
  if (record == nullptr) return;  // full or without storage: the record is lost
  for (unsigned item = 0; item < ItemCount; ++item) {
    const TEcInQueDataDesc& desc = Items[item];
    std::memcpy(record, image + desc.DataPdoPos, desc.DataSize);
    record += desc.DataSize;
  }
  Fifo.CommitWrite();
}

}  // namespace vexo
