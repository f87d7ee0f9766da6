#pragma once
// The network family of board commands the simulated firmware serves: AL
// state requests, the slave scan, raw datagrams (see RawDatagram.h) and the
// steps of the distributed-clock set-up (see DcSetupPhase.h).

#include <cstdint>
#include <functional>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kSetAlState = 20;   // u8 AL state for every slave of the network
inline constexpr std::uint16_t kScanSlaves = 21;   // answers the u32 count of slaves present
inline constexpr std::uint16_t kRawDatagram = 24;  // RawDatagramHeader + data; answered the same way
inline constexpr std::uint16_t kDcStep = 27;       // DcStepPacket, answered in place
inline constexpr std::uint16_t kRestartFirmware = 1100;  // no data; every network of the board
}  // namespace command

// Registers the family's handlers; `engineOf` gives the engine of a network
// the firmware serves.
void RegisterNetworkCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf);

}  // namespace sim
