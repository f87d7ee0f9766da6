#pragma once
// Where things are on the board: memory windows, the dual-port area of each
// network, the register banks, the bridge's interrupt register and the
// board-ID switch.

#include <cstdint>

namespace vexo::board {

inline constexpr int kWindowCount = 4;
inline constexpr int kBridgeWindow = 0;
inline constexpr int kDualPortWindow = 1;
inline constexpr int kProcessDataWindow = 2;

inline constexpr std::uint32_t kPciSubsystemIdOffset = 0x2E;

// Window 0: bridge.
inline constexpr std::uint32_t kBridgeIntCtrl = 0x68;
inline constexpr std::uint32_t kIntOutputEnable = 1u << 8;
inline constexpr std::uint32_t kBoardIntInputEnable = 1u << 11;
inline constexpr std::uint32_t kBoardIntActive = 1u << 15;
inline constexpr std::uint32_t kInDmaIntActive = 1u << 21;
inline constexpr std::uint32_t kOutDmaIntActive = 1u << 22;
inline constexpr std::uint32_t kBoardIntEnableBits = kIntOutputEnable | kBoardIntInputEnable;
inline constexpr std::uint32_t kInDmaIntEnable = 1u << 18;
inline constexpr std::uint32_t kOutDmaIntEnable = 1u << 19;
inline constexpr std::uint32_t kInDmaCmdStatus = 0xA8;   // 8-bit
inline constexpr std::uint32_t kOutDmaCmdStatus = 0xA9;  // 8-bit
inline constexpr std::uint8_t kDmaEnable = 1u << 0;
inline constexpr std::uint8_t kDmaStart = 1u << 1;
inline constexpr std::uint8_t kDmaAbort = 1u << 2;
inline constexpr std::uint8_t kDmaClearInt = 1u << 3;
inline constexpr std::uint8_t kDmaDone = 1u << 4;  // channel idle

// Registers of one bridge DMA channel (window 0, 32-bit each) and the values
// the driver programs; the board-local address of a network's image is the
// channel's base address plus the network's process-data area offset.
struct DmaChannelRegs {
  std::uint32_t mode;
  std::uint32_t hostAddress;
  std::uint32_t localAddress;
  std::uint32_t length;
  std::uint32_t descriptor;
  std::uint32_t cmdStatus;      // 8-bit
  std::uint32_t intEnable;      // bit of the bridge's interrupt register
  std::uint32_t modeValue;
  std::uint32_t descriptorValue;
  std::uint32_t localBase;      // network 0; network n at + n * kPdAreaStride
};
inline constexpr DmaChannelRegs kInDmaRegs{0x80, 0x84, 0x88, 0x8C, 0x90, kInDmaCmdStatus, kInDmaIntEnable,
                                           0x20403, 15, 0x70000000};
inline constexpr DmaChannelRegs kOutDmaRegs{0x94, 0x98, 0x9C, 0xA0, 0xA4, kOutDmaCmdStatus, kOutDmaIntEnable,
                                            0x403, 7, 0x70001000};

// Window 1: dual-port memory, one area per network.
inline constexpr std::uint32_t kNetAreaStride = 0x4000;
inline constexpr std::uint32_t kNetAreaSize = 0x4000;
inline constexpr std::uint32_t kBoardIdSwitch = 0xC000;  // 8-bit, low four bits

// Offsets inside a network's dual-port area: the mailbox (command, immediate
// answer, deferred answer) and its flags.
inline constexpr std::uint32_t kCmdHdr = 0x000;
inline constexpr std::uint32_t kCmdPayload = 0x010;
inline constexpr std::uint32_t kImmAnsHdr = 0x200;
inline constexpr std::uint32_t kImmAnsData = 0x210;
inline constexpr std::uint32_t kDefAnsHdr = 0x400;
inline constexpr std::uint32_t kDefAnsData = 0x410;
inline constexpr std::uint32_t kCmdFlag = 0x600;
inline constexpr std::uint32_t kImmAnsFlag = 0x608;
inline constexpr std::uint32_t kStartClear60C = 0x60C;
inline constexpr std::uint32_t kDefAnsFlag = 0x610;
inline constexpr std::uint32_t kStartClear614 = 0x614;
inline constexpr std::uint32_t kSlvStateChangeFlag = 0x61C;
inline constexpr std::uint32_t kOutBitEventFlag = 0x620;
inline constexpr std::uint32_t kOutBitEventAddr = 0x624;
inline constexpr std::uint32_t kOutBitEventValue = 0x628;
inline constexpr std::uint32_t kNetState = 0x2000;  // 8-bit, low nibble the AL state
// 8-bit, low nibble the state the board runs the network's process data in
// (what its last state request brought it to); 0 on a board that does not
// tell it.
inline constexpr std::uint32_t kNetRunState = kNetState + 1;
inline constexpr std::uint32_t kSlvCount = 0x2030;   // bits 16-31
inline constexpr std::uint32_t kSlvChangeMap = 0x2034;
inline constexpr std::uint32_t kSlvStates = 0x2054;
inline constexpr std::uint32_t kBoardOutputCopy = 0x1800;  // the outputs the slaves receive
inline constexpr std::uint32_t kOutputSyncHandshake = 0x2800;  // one byte per slave
inline constexpr unsigned kMaxBoardSlaves = 1024;

// Register bank of a network (window 1).
inline constexpr std::uint32_t kRegBankBase = 0x8000;
inline constexpr std::uint32_t kRegBankStride = 0x1000;
inline constexpr std::uint32_t kRegIntStatus = 0x08;  // 16-bit; network 1 in bits 8-9
inline constexpr std::uint32_t kRegDoorbell = 0x10;   // 16-bit
inline constexpr std::uint32_t kRegAck1 = 0x18;       // 8-bit
inline constexpr std::uint32_t kRegAck2 = 0x1C;       // 8-bit
inline constexpr std::uint16_t kIntAnswer = 1u << 0;
inline constexpr std::uint16_t kIntCycle = 1u << 1;

// Window 2: process-data memory, one area per network.
inline constexpr std::uint32_t kPdAreaStride = 0x8000;
inline constexpr std::uint32_t kPdAreaSize = 0x8000;
inline constexpr std::uint32_t kPdOutputImage = 0x1000;
// Last byte of a network's output image on the board: cleared after each
// output transfer shorter than the whole image.
inline constexpr std::uint32_t kPdOutputEndMarker = 0x17FF;

}  // namespace vexo::board
