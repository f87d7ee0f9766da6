#pragma once
// Board commands of the network configuration and their fixed values.

#include <cstddef>
#include <cstdint>

namespace vexo {

namespace CfgCmd {
inline constexpr std::uint16_t kStart = 1;
inline constexpr std::uint16_t kEnd = 2;
inline constexpr std::uint16_t kSetNetConfig = 3;
inline constexpr std::uint16_t kGetNetConfig = 4;
inline constexpr std::uint16_t kSetOutPdoSect = 5;
inline constexpr std::uint16_t kGetOutPdoSect = 6;
inline constexpr std::uint16_t kSetInPdoSect = 7;
inline constexpr std::uint16_t kGetInPdoSect = 8;
inline constexpr std::uint16_t kSetSlaveConfig = 9;
inline constexpr std::uint16_t kGetSlaveConfig = 10;
inline constexpr std::uint16_t kSetChanMap = 11;
inline constexpr std::uint16_t kGetChanMap = 12;
inline constexpr std::uint16_t kSetEscdItem = 13;
inline constexpr std::uint16_t kSetHostCfgFlag = 25;
inline constexpr std::uint16_t kGetHostCfgFlag = 26;
}  // namespace CfgCmd

inline constexpr std::uint32_t kDefaultCycTimeUs = 1000;  // replaces a cycle time of 0

// Channel-map types of commands 11 and 12.
inline constexpr std::uint8_t kMapTypeDi = 0;
inline constexpr std::uint8_t kMapTypeDo = 1;
inline constexpr std::uint8_t kMapTypeAi = 2;
inline constexpr std::uint8_t kMapTypeAo = 3;
// Bytes of a map of the type: 8 for digital, 16 for analog maps.
constexpr std::size_t ChanMapSize(std::uint8_t mapType) { return mapType <= kMapTypeDo ? 8 : 16; }

// ESC data items: what command 13 carries at most (head included), and what
// fits one mailbox answer; larger items are staged in board memory first.
inline constexpr std::size_t kEscdItemHead = 4;
inline constexpr std::size_t kEscdCmdMaxBytes = 2044;
inline constexpr std::size_t kEscdMailboxBytes = 492;
inline constexpr std::uint32_t kEscdStagingRegion = 1;
inline constexpr std::uint32_t kEscdStagingOffset = 0x3000;

// Vendor whose slaves get bit 0 of MbxCoE from the configuration file.
inline constexpr std::uint32_t kMbxCoEVendor = 0x625;

}  // namespace vexo
