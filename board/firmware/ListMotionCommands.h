#pragma once
// The list-motion commands of one network and the routing that turns a
// motion command for an axis of a begun channel into a step of its list.
//
//   620 begin {i32 channel, u32 axes 0-31, u32 axes 32-63}: the old list is
//       dropped; axes another channel held pass to this one.
//   621 end {i32 channel}     622 run {i32 channel}
//   623 stop {u16 channel, u8 mode (0 slow down, other at once), pad,
//       i32 clear (non-zero also drops the steps not yet started)}
//   624 clear {i32 channel}: drops the steps not yet started.
//   625 speed ratio {i32 channel, f32 ratio}: every axis of the channel.
//   640 step id {u16 channel, u16 sub, i32 id}: the id of the next step
//       taken; each step taken counts it up by one.
//   641 step parameters {u16 channel, u16 sub, i32, i32}: carried by the
//       steps taken from then on.
//   660 run state {i32 channel, i32 answer} (ListRunState)
//   661 remaining steps {i32 channel, i32 answer}
//   662 {i32 channel, i32 step id, i32 step index, i32 steps completed}
//   663 {i32 channel, i32 parameter 1, i32 parameter 2} of the running step
//   670 delay step {i32 channel, i32 milliseconds}
//   672 output step {i32 channel, i32 channel number, u32 bit address,
//       i32 value, u8 state, 3 reserved}
//
// Moves (160-162, 180, 181), the single-axis profile settings (102, 104,
// 120, 121, 128, 129, 133-135) and the map commands (222, 224, 230-238,
// 244, 245, 247, 255) whose axis belongs to a begun channel become steps of
// its list. A step that does not fit is refused with kListFull and not
// stored. Sub-operation 1 of 640 and 641 answers the setting.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"
#include "motion/ListMotion.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kListBegin = 620;
inline constexpr std::uint16_t kListEnd = 621;
inline constexpr std::uint16_t kListRun = 622;
inline constexpr std::uint16_t kListStop = 623;
inline constexpr std::uint16_t kListClear = 624;
inline constexpr std::uint16_t kListSpeedRatio = 625;
inline constexpr std::uint16_t kListStepId = 640;
inline constexpr std::uint16_t kListStepParams = 641;
inline constexpr std::uint16_t kListRunState = 660;
inline constexpr std::uint16_t kListRemaining = 661;
inline constexpr std::uint16_t kListRunStepInfo = 662;
inline constexpr std::uint16_t kListRunStepParams = 663;
inline constexpr std::uint16_t kListDelay = motion::kListDelayStep;
inline constexpr std::uint16_t kListOutput = motion::kListOutputStep;
}  // namespace command

namespace result {
inline constexpr std::int32_t kListFull = -21110;
}  // namespace result

class ListMotionFirmware {
 public:
  ListMotionFirmware(NetworkEngine& engine, const CommandDispatch& commands, int network);
  ListMotionFirmware(const ListMotionFirmware&) = delete;
  ListMotionFirmware& operator=(const ListMotionFirmware&) = delete;

  // Registers the list commands of every network in `lists` (by network).
  static void Register(CommandDispatch& commands, std::vector<ListMotionFirmware*> lists);

  // The step a command becomes, when it addresses a begun channel's axis.
  std::optional<CommandReply> Route(const FirmwareCommand& command);
  CommandReply Serve(const FirmwareCommand& command);
  // The cycle: runs the channels (after the axes advanced).
  void RunCycle();
  // The firmware restarted: every channel ends.
  void Restart();

  // --- Script interface.
  void SetCapacity(std::size_t steps);
  std::uint64_t ListFullRefusals() const;
  std::vector<motion::ExecutedStep> TakeHistory();
  motion::ListRunState RunState(int channel) const;
  std::uint64_t Axes(int channel) const;

 private:
  class Runner;
  // The axes a step code moves or sets (0 for a code that is no step).
  std::uint64_t StepAxes(const FirmwareCommand& command);

  NetworkEngine& engine_;
  const CommandDispatch& commands_;
  const int network_;
  mutable std::mutex mutex_;  // taken before the network's lock, never after
  motion::ListMotion lists_;
};

}  // namespace sim
