#pragma once
// An input-capture channel and a common trigger, as the driver keeps them
// for a network, with the work each does on every input image.
//
// A channel copies its items (byte ranges of the input image) into one
// record per capture, between the firing of its start trigger and the
// firing of its stop trigger, every `interval`-th cycle. A common trigger
// is a condition of the network that channels use as their trigger (mode 1)
// and an application may set by hand.
//
// Neither is locked by itself: the network's capture lock guards both, and
// their per-cycle work is a few comparisons and byte copies, bounded by the
// 32 items of a channel; nothing allocates.

#include <array>
#include <cstdint>

#include "InQueCondition.h"
#include "InQueFifo.h"
#include "VexoEcatRecords.h"

namespace vexo {

inline constexpr unsigned kInQueMaxItems = 32;

struct InQueCommonTrg {
  std::uint64_t Handle = 0;
  std::int32_t Owner = 0;  // application number of the creator
  std::uint8_t Mode = 0;   // 2 timer, 3 condition; others are set by hand only
  InQueCondition Condition;
  std::uint8_t Enable = 0;
  std::uint8_t State = kInQueNotMet;
  std::uint32_t Evaluations = 0;  // enabled evaluations since creation
  std::int32_t EdgeReference = 0;

  // The first 16 bytes of `cfg` describe the trigger.
  void Configure(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes);
  void OnInPDO(const std::uint8_t* image);
};

// A channel's start or stop trigger: the set-up as given (read back byte for
// byte) and what the cycle evaluates.
struct InQueTrigger {
  TEcInQueTrgCfg Cfg{};
  InQueCondition Condition;
  InQueCommonTrg* Common = nullptr;  // mode 1: the common trigger named, null for none

  // Mode 1 with a common-trigger handle must come with that trigger
  // (`common`), null when the handle is 0.
  void Set(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes, InQueCommonTrg* common);
  // The common trigger went away: the trigger fires at once from now on.
  void DropCommon();
  std::uint8_t Mode() const { return Cfg.TrgMode; }
  std::uint32_t Count() const { return static_cast<std::uint32_t>(Cfg.TrgRefVal); }
  std::uint32_t HoldCount() const { return Cfg.TrgHoldCount; }
};

struct InQueChannel {
  std::uint64_t Handle = 0;
  std::int32_t Owner = 0;  // application number of the creator
  std::uint8_t Flag = 0;
  std::uint8_t ItemCount = 0;
  std::array<TEcInQueDataDesc, kInQueMaxItems> Items{};  // each inside the image
  InQueTrigger Start;
  InQueTrigger Stop;
  std::int16_t Interval = 1;
  InQueFifo Fifo;

  bool Running = false;
  bool Capturing = false;
  std::uint8_t StartState = kInQueNotMet;
  std::uint8_t StopState = kInQueNotMet;
  std::uint32_t Evaluations = 0;  // since the start, or since capturing began
  std::uint32_t StartHold = 0;
  std::uint32_t Captured = 0;  // since capturing began; the stop trigger's count
  std::uint32_t IntervalCount = 0;
  std::int32_t StartEdge = 0;
  std::int32_t StopEdge = 0;

  // Running and waiting for the start trigger; the queue keeps its records.
  void StartCapture(std::int16_t interval);
  void OnInPDO(const std::uint8_t* image);

 private:
  void EvaluateStart(const std::uint8_t* image);
  void EvaluateStop(const std::uint8_t* image);
  void CaptureRecord(const std::uint8_t* image);
};

}  // namespace vexo
