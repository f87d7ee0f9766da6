#pragma once
// The slave family of board commands the simulated firmware serves: access
// to a slave's ESC registers and SII EEPROM, its AL state, its ESC
// watchdog setting, its information items and the reset of its controller.
// The target of each is the slave index (the slave's line position), except
// for the ESC reset, which names its slave in the payload.
//
//   40  SII read:    u16 word address, u16 byte count n (at most 64), n
//                    bytes; answered in place with the count read (fewer
//                    at the end of the EEPROM) and the bytes
//   41  SII write:   u16 word address, u16 n (1-64), n bytes; all or nothing
//   42  ESC read:    u16 address, u16 n (at most 400), n bytes; answered in
//                    place with the count and the bytes read
//   43  ESC write:   u16 address, u16 n (at most 400), n bytes; the
//                    controller's register rules apply
//   55  AL status code: 4 bytes; answered with the u16 of register 0x0134
//   1053 AL state request: u8 state; refused with kStateRefused when the
//                    slave stops short of it (its AL status then shows the
//                    error bit and the reason)
//   1072 ESC watchdog: u8 sub-operation (0 set, 1 get), 3 reserved, i32 ms;
//                    the board keeps the time; a get answers it at byte 4
//   1080/1081 slave information item set/get: i32 slave index, i32 id,
//                    i32 value; a get answers the value at byte 8 (0 for an
//                    item never set)
//   1090 ESC reset:  u16 addressing (1 slave index, 2 station address), u16
//                    index (0xFFFF every slave) or address; the controller
//                    powers up again (loading its EEPROM's configuration
//                    area) and gets back its station address
//
// A slave index past the network's slaves is refused with kBadIndex; an
// absent slave with kNoSlaveAnswered; a payload too short or a count out of
// range with kBadPayload.

#include <cstdint>
#include <functional>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kSiiRead = 40;
inline constexpr std::uint16_t kSiiWrite = 41;
inline constexpr std::uint16_t kEscRead = 42;
inline constexpr std::uint16_t kEscWrite = 43;
inline constexpr std::uint16_t kReadAlStatusCode = 55;
inline constexpr std::uint16_t kSlaveAlState = 1053;
inline constexpr std::uint16_t kEscWatchdog = 1072;
inline constexpr std::uint16_t kSetSlaveInfo = 1080;
inline constexpr std::uint16_t kGetSlaveInfo = 1081;
inline constexpr std::uint16_t kResetEsc = 1090;
}  // namespace command

inline constexpr std::uint16_t kMaxSiiBytes = 64;
inline constexpr std::uint16_t kMaxEscBytes = 400;

void RegisterSlaveCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf);

}  // namespace sim
