#pragma once
// Board commands of the slave-access family and the network options, with
// their payloads (little-endian, packed). The target of the slave commands
// is the slave index, except for the ESC reset (target 0, the slave in the
// payload); the network options go to the network (0xFFFF).

#include <cstddef>
#include <cstdint>

namespace vexo {

namespace SlvCmd {
inline constexpr std::uint16_t SiiRead = 40;          // TEcSiiPacket, answered in place
inline constexpr std::uint16_t SiiWrite = 41;         // TEcSiiPacket
inline constexpr std::uint16_t EscRead = 42;          // TEcEscRegPacket, answered in place
inline constexpr std::uint16_t EscWrite = 43;         // TEcEscRegPacket
inline constexpr std::uint16_t ReadReg134Id = 55;     // 4 bytes; answers u16 at 0
inline constexpr std::uint16_t SetAlState = 1053;     // u8 AL state
inline constexpr std::uint16_t EscWatchdog = 1072;    // TEcEscWdtPacket
inline constexpr std::uint16_t SetInfo = 1080;        // TEcSlvInfoPacket
inline constexpr std::uint16_t GetInfo = 1081;        // TEcSlvInfoPacket, answered in place
inline constexpr std::uint16_t ResetEsc = 1090;       // TEcEscResetPacket, target 0
}  // namespace SlvCmd

namespace NetOptCmd {
inline constexpr std::uint16_t ClosePorts = 28;       // four i32: position, port, position, port
inline constexpr std::uint16_t RedundSupport = 29;    // u8 sub-operation (0 set, 1 get), u8 value
inline constexpr std::uint16_t SetEnableStm = 1052;   // u8 enable
}  // namespace NetOptCmd

// Time-out of an SII read (every other command here: the default 1000 ms).
inline constexpr std::uint16_t kSiiReadTimeoutMs = 2000;
// Data bytes per command: SII at most 64, ESC registers at most 400.
inline constexpr int kMaxSiiBytes = 64;
inline constexpr int kMaxEscRegBytes = 400;

#pragma pack(push, 1)
// Head of the ESC register (42, 43) and SII (40, 41) packets; the data follow.
struct TEcSlvAccessHead {
    std::uint16_t Address;    // register address, or SII word address
    std::uint16_t Count;      // bytes asked for; the answer's bytes read
};
struct TEcEscWdtPacket {
    std::uint8_t Operation;   // 0 set, 1 get
    std::uint8_t Reserved[3];
    std::int32_t TimeMs;
};
struct TEcSlvInfoPacket {
    std::int32_t SlvIdx;
    std::int32_t Id;
    std::int32_t Value;
};
struct TEcEscResetPacket {
    std::uint16_t Addressing;  // 1 slave index, 2 station address
    std::uint16_t Slave;       // index (0xFFFF every slave) or station address
};
#pragma pack(pop)
static_assert(sizeof(TEcSlvAccessHead) == 4);
static_assert(sizeof(TEcEscWdtPacket) == 8);
static_assert(offsetof(TEcEscWdtPacket, TimeMs) == 4);
static_assert(sizeof(TEcSlvInfoPacket) == 12);
static_assert(offsetof(TEcSlvInfoPacket, Value) == 8);
static_assert(sizeof(TEcEscResetPacket) == 4);

inline constexpr std::uint8_t kEscWdtSet = 0;
inline constexpr std::uint8_t kEscWdtGet = 1;
inline constexpr std::uint16_t kEscResetByIndex = 1;
inline constexpr std::uint16_t kEscResetByAddr = 2;
inline constexpr std::uint8_t kRedundSet = 0;
inline constexpr std::uint8_t kRedundGet = 1;

// ESC registers the library reads and writes itself.
namespace EscReg {
inline constexpr std::uint16_t LoopControl = 0x0101;
inline constexpr std::uint16_t DlStatusHigh = 0x0111;   // loop and communication bits of the ports
inline constexpr std::uint16_t ErrCounters = 0x0300;    // invalid frame / RX error pairs, forwarded, EPU, PDI
inline constexpr std::uint16_t EpuErrCnt = 0x030C;
inline constexpr std::uint16_t PdiErrCnt = 0x030D;
inline constexpr std::uint16_t LostLinkCnt = 0x0310;
inline constexpr std::uint16_t PdiWatchdog = 0x0410;
inline constexpr std::uint16_t PdWatchdog = 0x0420;
inline constexpr std::uint16_t EepromConfig = 0x0500;
inline constexpr std::uint16_t EepromControl = 0x0502;
inline constexpr std::uint16_t EepromAddress = 0x0504;
inline constexpr std::uint16_t EepromData = 0x0508;
}  // namespace EscReg

}  // namespace vexo
