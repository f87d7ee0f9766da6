#pragma once
// The distributed-clock set-up passes the house-keeping monitor runs: a
// measurement that writes the delays without keeping them, a pass that
// writes the values the cache holds, the test for a changed topology and
// the test for cached values. A pass keeps the board in its set-up phase
// (command 27) from the first step to the closing one, and after writing it
// holds the phase for DC_Setup_Delay milliseconds.

#include <cstdint>

namespace vexo {

// How a pass waits, and whether its owner wants it to stop: a pass asked
// to stop closes the set-up phase as failed and ends.
class DcPassControl {
 public:
    virtual ~DcPassControl() = default;
    // Sleeps `ms`; false (at once) when the pass is to stop.
    virtual bool Sleep(unsigned ms) = 0;
    virtual bool StopAsked() const = 0;
};

// Sleeps in full; never asks a pass to stop.
class DcPassPlainWaits final : public DcPassControl {
 public:
    bool Sleep(unsigned ms) override;
    bool StopAsked() const override { return false; }
};

bool _ecNet_DCSetup_Measure(int net, DcPassControl& control);
// `result` (may be null) becomes -1 when a slave has no cached record, else 0.
bool _ecNet_DCSetup_FromIni(int net, int* result, DcPassControl& control);
bool _ecNet_DCSetup_IsTopoChanged(int net);
bool _ecNet_DCSetup_HasIniData(int net);

// The hold after writing, in milliseconds: DC_Setup_Delay, a negative value
// counting as 0.
std::uint32_t _ecNet_DCSetup_HoldMs();

}  // namespace vexo
