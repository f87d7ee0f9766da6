#pragma once
// The two touch probes of a simulated CiA 402 drive axis. The function word
// (object 0x60B8) holds one byte per probe (probe 1 in the low byte, probe 2
// in the high byte): bit 0 enables the probe, bit 1 latches every edge
// instead of the first one only, bits 2-3 pick the source (0 the probe's
// input, 1 the encoder's index pulse), bit 4 latches positive edges, bit 5
// negative edges. Enabling a probe clears what it stored. The status word
// (0x60B9) tells per probe (bits 0-2 and 8-10): enabled, a positive-edge
// position stored, a negative-edge position stored; the positions go to
// 0x60BA (probe 1 positive), 0x60BB (probe 1 negative), 0x60BC and 0x60BD
// (probe 2). Probes are numbered 0 and 1 here.

#include <array>
#include <cstdint>
#include <optional>

#include "slaves/MachineInputs.h"

namespace sim {

class TouchProbes {
 public:
  static constexpr int kProbes = MachineInputs::kProbes;

  // What the probes' sources did in one cycle, in drive coordinates.
  struct Signals {
    std::array<MachineInputs::Edges, kProbes> inputs{};
    std::optional<double> index;
  };
  // One cycle under the function word `function`.
  void Run(std::uint16_t function, const Signals& signals);
  // Whether `probe` takes its input's edges under the function word
  // `function` (enabled, its input as the source): Run reads no other
  // probe's input edges.
  static bool ReadsInput(std::uint16_t function, int probe);
  void Reset() { *this = TouchProbes(); }

  std::uint16_t Function() const { return function_; }
  std::uint16_t Status() const { return status_; }
  // Probe 0 or 1, positive (true) or negative edge.
  std::int32_t Latched(int probe, bool positive) const {
    return latched_[static_cast<std::size_t>(probe * 2 + (positive ? 0 : 1))];
  }

 private:
  std::uint16_t function_ = 0;
  std::uint16_t status_ = 0;
  std::array<std::int32_t, 2 * kProbes> latched_{};
};

}  // namespace sim
