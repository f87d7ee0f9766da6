#pragma once
// Homing of one axis as the board keeps and runs it: the settings the
// homing commands set (mode, options, home offset with its options, speed
// pattern) and the modes they name.
//
// Modes 1-99 are the drive's own homing methods: the board switches the
// drive into its homing mode, starts it and waits until the drive reports
// home attained (or a homing error); home then has the value the drive's
// home offset gave it. A drive switched to another mode meanwhile has left
// its homing: the homing fails. The board's own modes search with the profile
// generator (see HomeSearch), at the pattern's speed toward the switch and
// its reverse speed back out of it and on to an index pulse:
//   101 home switch, searching in the positive direction; 102 negative;
//   103 home switch then index pulse, positive; 104 negative;
//   105 index pulse, positive; 106 negative;
//   107 the present position.
// Modes 108-121 are kept but not run (a start is refused). After a board
// mode home reads the home offset (negated when the offset direction is not
// 0); with "move to zero" the axis then goes to position 0 at the search speed.
// The start argument is kept with the run but does not change it.

#include <cstdint>
#include <map>
#include <optional>

#include "slaves/HomeSearch.h"

namespace sim::motion {

inline constexpr std::int32_t kFirstDriveHomeMode = 1;
inline constexpr std::int32_t kLastDriveHomeMode = 99;
inline constexpr std::int32_t kFirstBoardHomeMode = 101;
inline constexpr std::int32_t kLastBoardHomeMode = 121;

struct HomingSpeedPattern {
  std::uint16_t mode = 0;       // as a speed pattern's mode
  double speed = 1000.0;        // search speed, user units/s
  double acceleration = 10000.0;
  double deceleration = 10000.0;
  double reverseSpeed = 100.0;  // speed back out of the switch and to the index pulse
};

struct HomingSettings {
  static constexpr std::size_t kMaxOptions = 16;

  std::int32_t mode = 0;
  std::int32_t offset = 0;  // counts
  std::uint8_t moveToZero = 0;
  std::int32_t offsetDirection = 0;
  HomingSpeedPattern pattern;
  std::map<std::int32_t, std::int32_t> options;  // option 0: the touch-probe edge

  // False when the option is new and kMaxOptions are kept already.
  bool SetOption(std::int32_t id, std::int32_t value);
  std::int32_t Option(std::int32_t id) const;
  // The count home takes after a board mode.
  std::int32_t HomeCount() const;
};

bool IsDriveHomeMode(std::int32_t mode);
// The search of a board mode the board runs; nothing for any other mode.
std::optional<HomeMethod> BoardHomeMethod(std::int32_t mode);

}  // namespace sim::motion
