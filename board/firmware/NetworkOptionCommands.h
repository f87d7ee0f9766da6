#pragma once
// Network options the simulated firmware serves (target 0xFFFF, the
// network):
//
//   1052 STM:        u8 enable; kept as given
//   28   close two ports: i32 position, i32 port, i32 position, i32 port;
//                    the loop of each named port is closed for good (its
//                    loop control set to "closed"); a position past the
//                    slaves or a port outside 0-3 refuses the command
//                    before anything changes
//   29   redundancy support: u8 sub-operation (0 set, 1 get), u8 value;
//                    a get answers the setting in byte 1. The board keeps
//                    the setting; the slaves' loop control is the master's
//                    to write.

#include <cstdint>
#include <functional>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kClosePorts = 28;
inline constexpr std::uint16_t kRedundancySupport = 29;
inline constexpr std::uint16_t kSetStm = 1052;
}  // namespace command

void RegisterNetworkOptionCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf);

}  // namespace sim
