#pragma once
// The emergency states as the board shows them in the header of the motion
// status section (refreshed every cycle).

#include <cstdint>

namespace vexo {

inline constexpr std::uint32_t kHeaderHardwareEmergency = 1u << 0;
inline constexpr std::uint32_t kHeaderSoftwareEmergency = 1u << 1;

// The header word of the network's motion section; 0 without a context, a
// drive axis or a section.
std::uint32_t MotionHeaderWord(int net);

// Whether a hardware or software emergency stop is in force on the network.
inline bool EmergencyInForce(int net) {
    return (MotionHeaderWord(net) & (kHeaderHardwareEmergency | kHeaderSoftwareEmergency)) != 0;
}

}  // namespace vexo
