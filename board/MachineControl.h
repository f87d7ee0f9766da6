#pragma once
// The simulated machine as a user changes it while a host runs: the
// commands of the vexoecat-sim tool, one line each, carried out through the
// networks' script interface (the same one tests drive in-process). A
// command that is malformed or names something the board lacks changes
// nothing and is answered with what is wrong.
//
//   [--board UNIT] [--net NET] COMMAND ARGUMENTS        (UNIT and NET default 0)
//
// See kMachineControlHelp for the commands.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "SimulatedBoard.h"

namespace sim {

extern const std::string_view kMachineControlHelp;

class MachineControl {
 public:
  // Longest command line taken.
  static constexpr std::size_t kMaxLine = 1024;

  // The boards in unit order; they outlive this object.
  explicit MachineControl(std::vector<SimulatedBoard*> boards) : boards_(std::move(boards)) {}

  struct Reply {
    bool ok = false;
    std::string text;  // lines, each ending with '\n'
  };
  Reply Run(std::string_view line);
  // Whether `line` is a well-formed command, which needs no board: ok (with
  // no text, or the help), or what is wrong with it as Run says it.
  static Reply Check(std::string_view line);

 private:
  std::vector<SimulatedBoard*> boards_;
};

}  // namespace sim
