#pragma once
// Board commands of the network-state family and the EtherCAT AL states.

#include <cstdint>

namespace vexo {

namespace NetCmd {
inline constexpr std::uint16_t SetAlState = 20;        // u8 AL state
inline constexpr std::uint16_t ScanSlaves = 21;        // answers u32 slaves found
inline constexpr std::uint16_t GetCfgSlaveCount = 22;  // answers u32 configured slaves
inline constexpr std::uint16_t SetCfgSlaveCount = 23;  // u32 count
inline constexpr std::uint16_t SendRcvEcatCmd = 24;    // TEcRawDgramHeader + data, answered in place
inline constexpr std::uint16_t DcStep = 27;            // distributed-clock set-up step, 12 bytes, answered in place
inline constexpr std::uint16_t FwReset = 1100;         // restarts the board's firmware; target 0
}  // namespace NetCmd

// Time-out the board gets for an AL-state change of the whole network.
inline constexpr std::uint16_t kSetAlStateTimeoutMs = 12000;

namespace AlState {
inline constexpr std::uint8_t Init = 1;
inline constexpr std::uint8_t PreOp = 2;
inline constexpr std::uint8_t Boot = 3;
inline constexpr std::uint8_t SafeOp = 4;
inline constexpr std::uint8_t Op = 8;

constexpr bool IsState(unsigned state) {
    return state == Init || state == PreOp || state == Boot || state == SafeOp || state == Op;
}
}  // namespace AlState

}  // namespace vexo
