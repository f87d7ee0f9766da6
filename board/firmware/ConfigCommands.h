#pragma once
// The configuration family of board commands: the records of a network's
// configuration (set and read back byte for byte), its start and commit,
// the configured slave count and the host-configuration flag.
//
// Command 2 commits: the slaves are configured from the slave records and
// the drive axes mapped (a record whose mappings the slave cannot take
// refuses the commit and changes nothing), and the host-configuration flag
// is cleared. Command 1 starts a new configuration: every record is
// forgotten, while the slaves keep the configuration last committed.
//
// ESC data items (command 13) longer than one mailbox answer (492 bytes
// with their 4-byte head) carry only their head in the mailbox; their data
// bytes were staged in board memory at window 1, offset 0x3000, one area
// shared by both networks.

#include <cstdint>
#include <functional>

#include "firmware/CommandDispatch.h"
#include "hw/MemoryArea.h"
#include "firmware/NetworkEngine.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kCfgStart = 1;          // i32 value, carried
inline constexpr std::uint16_t kCfgEnd = 2;            // i32 value, carried; commits
inline constexpr std::uint16_t kSetNetConfig = 3;      // TEcNetCfgHeader
inline constexpr std::uint16_t kGetNetConfig = 4;
inline constexpr std::uint16_t kSetOutPdoSection = 5;  // target: section index; TEcPdoLogicSect
inline constexpr std::uint16_t kGetOutPdoSection = 6;
inline constexpr std::uint16_t kSetInPdoSection = 7;
inline constexpr std::uint16_t kGetInPdoSection = 8;
inline constexpr std::uint16_t kSetSlaveConfig = 9;    // target: slave index; TEcSlaveCfg
inline constexpr std::uint16_t kGetSlaveConfig = 10;
inline constexpr std::uint16_t kSetChanMap = 11;       // TEcChanMapCmd
inline constexpr std::uint16_t kGetChanMap = 12;       // TEcChanMapCmd with type and index; answered whole
inline constexpr std::uint16_t kSetEscdItem = 13;      // target: slave index; TEcEscdItem head and data
inline constexpr std::uint16_t kGetCfgSlaveCount = 22;  // answers u32
inline constexpr std::uint16_t kSetCfgSlaveCount = 23;  // u32, at most 1000
inline constexpr std::uint16_t kSetHostCfgFlag = 25;    // u32
inline constexpr std::uint16_t kGetHostCfgFlag = 26;    // answers u32
}  // namespace command

// Where items longer than one mailbox answer are staged.
inline constexpr std::uint32_t kEscdStagingOffset = 0x3000;
// Bytes command 13 carries at most (head included), and what goes without staging.
inline constexpr std::size_t kEscdCommandMaxBytes = 2044;
inline constexpr std::size_t kEscdUnstagedMaxBytes = 492;

// Registers the family's handlers. `staging`: the board's dual-port memory
// from offset 0 of window 1 (the first network's area), where staged item
// data lie at kEscdStagingOffset.
void RegisterConfigCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf,
                            MemoryArea staging);

}  // namespace sim
