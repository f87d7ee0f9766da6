#pragma once
// The board's own digital inputs and outputs of one network: one byte each
// in the second information block of the network's dual-port area, where
// the driver reads them. The inputs are the board's terminals (set, or
// scripted one byte per cycle, the last one staying); the outputs change
// by command 62, by the axes' compare outputs and by the maps' path
// triggers, and fall back to 0 when
// the firmware restarts. Not
// thread-safe: the network's engine guards it.

#include <cstdint>
#include <deque>
#include <vector>

#include "hw/MemoryArea.h"

namespace sim {

class OnboardIo {
 public:
  explicit OnboardIo(MemoryArea& dualPort) : dualPort_(dualPort) { Publish(); }

  void SetInputs(std::uint8_t bits);
  void ScriptInputs(std::vector<std::uint8_t> perCycle);
  std::uint8_t Inputs() const { return inputs_; }
  void SetOutputs(std::uint8_t bits);
  std::uint8_t Outputs() const { return outputs_; }

  // One cycle: the next scripted input byte.
  void Run();

 private:
  void Publish();

  MemoryArea& dualPort_;
  std::deque<std::uint8_t> script_;
  std::uint8_t inputs_ = 0;
  std::uint8_t outputs_ = 0;
};

}  // namespace sim
