#pragma once
// The homing mode of a simulated CiA 402 drive: the homing method of object
// 0x6098 run with the speeds of 0x6099 (sub-index 1 while searching for the
// switch, 2 while searching for zero), the acceleration of 0x609A, ended by
// giving home the value of the home offset 0x607C. The drive runs its
// motor under velocity control through the steps of a HomeSearch, speeds
// changing at the homing acceleration.
//
// Methods the drive runs (the others, the limit-switch methods among them,
// end in a homing error): 3, 4 home switch then index pulse, searching in
// the positive direction; 5, 6 the same in the negative direction; 19, 20
// home switch, positive; 21, 22 home switch, negative; 33 index pulse,
// negative; 34 index pulse, positive; 35 and 37 the present position. A
// search running away from the switch turns at the limit switch ahead.

#include <cstdint>
#include <optional>

#include "slaves/HomeSearch.h"
#include "slaves/MachineInputs.h"

namespace sim {

class DriveHoming {
 public:
  struct Settings {
    std::int8_t method = 35;
    double switchSpeed = 0.0;   // counts/s
    double zeroSpeed = 0.0;     // counts/s
    double acceleration = 0.0;  // counts/s^2; 0 changes the speed at once
    std::int32_t offset = 0;
  };

  // The search of a homing method; nothing for a method the drive does not run.
  static std::optional<HomeMethod> MethodOf(std::int8_t method);

  // Starts at `position` (drive coordinates; the machine sees the motor at
  // position - shift). Nothing (a homing error) for a method the drive does
  // not run or a search speed of 0.
  static std::optional<DriveHoming> Start(const Settings& settings, const MachineInputs& machine, double position,
                                          double shift);

  // One cycle of `period` seconds from `position`: the motor's new position.
  double Advance(double position, double period, const MachineInputs& machine, double shift);
  double Velocity() const { return velocity_; }
  bool Done() const { return search_.Done(); }
  // Met a limit switch it cannot turn at: a homing error.
  bool Failed() const { return search_.Failed(); }
  // Once done: the value home takes.
  std::int32_t Offset() const { return settings_.offset; }
  std::optional<double> Home() const { return search_.Home(); }

 private:
  DriveHoming(const Settings& settings, const HomeSearch& search) : settings_(settings), search_(search) {}
  double Ramp(double target, double period) const;

  Settings settings_;
  HomeSearch search_;
  double velocity_ = 0.0;
};

}  // namespace sim
