#pragma once
// What the board watches over one axis while it moves, as the supervision
// commands set it:
//
// In-position check: a point-to-point move whose profile has ended stays
// busy (state 4) until the drive's actual position is within the window of
// the position the drive was sent (the command position with any position
// correction added). The window is kept both as the user-unit range and as
// counts; setting either sets the other.
//
// Start synchronisation: a move started while it is enabled waits (state 5)
// until the synchronising axis meets the condition of the sync type, then
// starts in that cycle:
//   0 the synchronising axis starts a move (both start in the same cycle)
//   1 it begins to slow down
//   2 it is idle
//   3 its command position, 4 its feedback position meets the sync
//     position (its user units) by the position method: 0 at or above,
//     1 at or below, 2 above, 3 below, 4 at it (to the count), 5 passes it
//     (is on the other side than when the move began to wait)
//   5 it runs at its working speed
// A one-shot synchronisation is disabled once it fired. A synchronising
// axis that is the axis itself or no configured axis does not hold the move.
//
// External stop: an input stops the moving axis. Forms 0 and 1 name a bit
// of the input image, form 2 one of the drive's probe inputs (selector 0
// or 1); bit 0 of the setting inverts the input. Offset-distance mode 0
// slows the axis down with its pattern's deceleration as soon as the input
// reads active (the move ends in state -5) and refuses starts while it
// does; mode 1 lets the axis travel the offset distance beyond the point
// where the input became active and stop there (a normal end). The offset
// distance is the integer value in counts (form 0) or the floating-point
// value in user units (forms 1, 2).
//
// Software limits (user units): a move toward a limit ends at it in state
// -4. With the decelerating stop the axis slows down with its pattern's
// deceleration so as to stand on the limit; otherwise it runs on and stops
// at once on the limit. A start from a limit outward is refused.

#include <cstdint>

namespace sim::motion {

struct InPositionCheck {
  bool enabled = false;
  double range = 0.0;          // user units, as set
  std::int32_t rangeCounts = 0;
};

struct StartSync {
  std::uint16_t axis = 0;
  std::uint16_t type = 0;
  std::uint16_t positionMethod = 0;
  double position = 0.0;
  bool enabled = false;
  bool oneShot = false;
};
inline constexpr std::uint16_t kSyncTypes = 6;
inline constexpr std::uint16_t kSyncPositionMethods = 6;

struct ExternalStop {
  bool enabled = false;
  std::uint8_t offsetMode = 0;
  std::uint8_t form = 0;
  std::uint16_t byteOffset = 0;
  std::uint16_t bitOffset = 0;
  std::uint16_t selector = 0;
  std::uint16_t setting = 0;
  std::int32_t integerValue = 0;
  double floatValue = 0.0;
};
inline constexpr std::uint8_t kExternalStopForms = 3;
inline constexpr std::uint8_t kOffsetModeTravel = 1;

struct SoftLimits {
  bool enabled = false;
  bool decelerate = false;
  double negative = 0.0;
  double positive = 0.0;
};

struct AxisSupervision {
  InPositionCheck inPosition;
  StartSync sync;
  ExternalStop externalStop;
  SoftLimits limits;
};

}  // namespace sim::motion
