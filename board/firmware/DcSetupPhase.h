#pragma once
// The board's side of a network's distributed-clock set-up (board command
// 27). The master opens the set-up phase with step 0 for the slaves it
// scanned, keeps it open with step 3 while it measures and writes the
// slaves' clock registers, and closes it with step 1 (success: the board
// now keeps the network's clocks in step and reports DC ready) or step 2
// (failure: not ready). The board accepts a step by writing a non-zero
// answer byte into the command; it refuses (answer 0):
//   step 0 unless the count is at least 2 and equals the slaves present;
//   steps 3, 1 and 2 while no phase is open;
//   any other step, and a step a test asked it to refuse.
// Step 0 while a phase is open starts it again; an opened phase drops DC
// ready until it is closed.

#include <cstdint>
#include <optional>

namespace sim {

namespace dcstep {
inline constexpr std::uint8_t kBegin = 0;
inline constexpr std::uint8_t kEndSuccess = 1;
inline constexpr std::uint8_t kEndFailure = 2;
inline constexpr std::uint8_t kHold = 3;
}  // namespace dcstep

// The command's 12 bytes, answered in place.
struct DcStepPacket {
  std::uint8_t step;
  std::uint8_t reserved1[3];
  std::int32_t slaveCount;
  std::uint8_t answer;
  std::uint8_t reserved2[3];
};
static_assert(sizeof(DcStepPacket) == 12);

class DcSetupPhase {
 public:
  // Takes a step for a network with `presentSlaves` slaves; true when
  // accepted. `dcReady` is the network's DC-ready flag, changed as the step
  // says.
  bool Take(std::uint8_t step, std::int32_t slaveCount, std::uint32_t presentSlaves, bool& dcReady);
  bool Open() const { return open_; }
  void Refuse(std::optional<std::uint8_t> step) { refused_ = step; }
  // A firmware restart: no phase.
  void Reset() { open_ = false; }

 private:
  bool open_ = false;
  std::optional<std::uint8_t> refused_;
};

}  // namespace sim
