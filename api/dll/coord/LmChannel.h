#pragma once
// The list-motion channels of a network as this process sees them: the
// shared control records (active bit, owner, queue settings), this
// process's host queues, the feeder that passes queued commands on to the
// board, and the end of a channel.

#include <cstddef>
#include <cstdint>
#include <mutex>

struct TEcmLmHostSlot;

namespace vexo {

// Board commands of list motion.
namespace LmCmd {
inline constexpr std::uint16_t kBegin = 620;
inline constexpr std::uint16_t kEnd = 621;
inline constexpr std::uint16_t kRun = 622;
inline constexpr std::uint16_t kStop = 623;
inline constexpr std::uint16_t kClearQue = 624;
inline constexpr std::uint16_t kSpeedRatio = 625;
inline constexpr std::uint16_t kStepId = 640;
inline constexpr std::uint16_t kStepParam = 641;
inline constexpr std::uint16_t kRunSts = 660;
inline constexpr std::uint16_t kRemStepCount = 661;
inline constexpr std::uint16_t kRunStepInfo = 662;
inline constexpr std::uint16_t kRunStepParam = 663;
inline constexpr std::uint16_t kDelay = 670;
inline constexpr int kTarget = 0;
// Host queue depth bounds: set values below the minimum are raised to it.
inline constexpr std::int32_t kMinQueDepth = 100;
}  // namespace LmCmd

bool _ecmLm_IsActive(int net, int lmIdx);

// Ends a channel (any owner, or only this process's with `ownerOnly`),
// releasing its axes and sending the board's end when it was active, and
// empties this process's host queue in every case. 1, or 0 with the error.
std::uint8_t _ecmLmCtl_End(int net, int lmIdx, bool ownerOnly, int* err);

// One feeder pass of a channel: sends this process's queued commands in
// order until the board's list is full, the channel changes owner or an
// end asks the pass to stop.
void _ecmLm_FlushCmdList(int net, int lmIdx);
// Stops a running feeder pass and drops every queued command of this process.
void _ecmLm_ClearCmdList(int net, int lmIdx);
// A feeder pass of every active channel of every network.
void _ecmLm_FlushAll();
// Keeps this process's feeder from moving a command of the channel to the
// board until the lock is released (an empty lock without a slot).
std::unique_lock<std::mutex> _ecmLm_HoldFeeder(int net, int lmIdx);
// Commands in this process's host queue of the channel.
std::size_t _ecmLm_QueuedCount(int net, int lmIdx);

}  // namespace vexo
