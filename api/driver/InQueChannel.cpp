#include "InQueChannel.h"

#include <cstring>

namespace vexo {

namespace {

// A trigger in modes 1 and 3 whose condition holds: straight to fired, or
// through a hold of `holdCount` when that is not 0. `state` is the
// trigger's state before this evaluation.
std::uint8_t AdvanceHeld(std::uint8_t state, std::uint32_t holdCount, std::uint32_t& holdCounter) {
  if (state == kInQueNotMet) {
    if (holdCount == 0) return kInQueFired;
    holdCounter = 0;
    return kInQueHolding;
  }
  return state;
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
  switch (Start.Mode()) {
    case kInQueModeNone: StartState = kInQueFired; break;
    case kInQueModeTimer: StartState = Evaluations >= Start.Count() ? kInQueFired : kInQueHolding; break;
    case kInQueModeLevel:
      if (!Start.Condition.Met(image, Evaluations, StartEdge)) {
        StartState = kInQueNotMet;
      } else if (StartState == kInQueHolding) {
        if (StartHold >= Start.HoldCount()) StartState = kInQueFired;
      } else {
        StartState = AdvanceHeld(StartState, Start.HoldCount(), StartHold);
      }
      break;
    case kInQueModeCommon:
      if (Start.Common == nullptr || Start.Common->State == kInQueNotMet) {
        StartState = kInQueNotMet;
      } else if (StartState == kInQueNotMet) {
        StartState = AdvanceHeld(StartState, Start.HoldCount(), StartHold);
      } else {
        StartState = kInQueFired;
      }
      break;
    default: break;
  }
}

void InQueChannel::EvaluateStop(const std::uint8_t* image) {
  if (!Capturing) {
    Captured = 0;
    StopState = kInQueNotMet;
    return;
  }
  // The stop trigger's timer and hold count captured records.
  switch (Stop.Mode()) {
    case kInQueModeNone: StopState = kInQueFired; break;
    case kInQueModeTimer: StopState = Captured >= Stop.Count() ? kInQueFired : kInQueHolding; break;
    case kInQueModeLevel:
      if (!Stop.Condition.Met(image, Evaluations, StopEdge)) {
        StopState = kInQueNotMet;
      } else if (StopState == kInQueHolding) {
        if (Captured >= Stop.HoldCount()) StopState = kInQueFired;
      } else {
        StopState = AdvanceHeld(StopState, Stop.HoldCount(), Captured);
      }
      break;
    case kInQueModeCommon:
      if (Stop.Common == nullptr || Stop.Common->State == kInQueNotMet) {
        StopState = kInQueNotMet;
      } else if (StopState == kInQueNotMet) {
        StopState = AdvanceHeld(StopState, Stop.HoldCount(), Captured);
      } else {
        StopState = kInQueFired;
      }
      break;
    default: break;
  }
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
