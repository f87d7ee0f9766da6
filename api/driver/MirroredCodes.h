#pragma once
// Board command codes whose effect the driver mirrors into the shared
// context or its own tables, and the payload offsets it reads of them.

#include <cstdint>

namespace vexo::MirrorCode {

// Configuration.
inline constexpr std::uint16_t kEndOfCfg = 2;
inline constexpr std::uint16_t kSetNetCfg = 3;       // TEcNetCfgHeader
inline constexpr std::uint16_t kGetNetCfg = 4;
inline constexpr std::uint16_t kSetOutSect = 5;      // TEcPdoLogicSect, target = section
inline constexpr std::uint16_t kGetOutSect = 6;
inline constexpr std::uint16_t kSetInSect = 7;
inline constexpr std::uint16_t kGetInSect = 8;
inline constexpr std::uint16_t kSetSlvCfg = 9;       // target = slave index
inline constexpr std::uint16_t kGetSlvCfg = 10;
inline constexpr std::uint16_t kSetChanMap = 11;
inline constexpr std::uint16_t kGetChanMap = 12;
inline constexpr std::uint16_t kNetAlState = 20;
inline constexpr std::uint16_t kGetSlvCount = 22;
inline constexpr std::uint16_t kSetSlvCount = 23;
inline constexpr std::uint16_t kHostTablesBuilt = 25;

// Servo and alarm reset: a refusal an axis shows ends with them.
inline constexpr std::uint16_t kSxSetSvon = 130;
inline constexpr std::uint16_t kSxResetAlm = 132;

// Single-axis starts and stops.
inline constexpr std::uint16_t kSxMoveVel = 160;
inline constexpr std::uint16_t kSxMove = 161;
inline constexpr std::uint16_t kSxMoveTo = 162;
inline constexpr std::uint16_t kSxStop = 166;
inline constexpr std::uint16_t kSxMoveRelInTime = 180;
inline constexpr std::uint16_t kSxMoveAbsInTime = 181;
inline constexpr std::uint16_t kSxHome = 300;
inline constexpr std::uint16_t kSxHomeList = 301;
inline constexpr std::uint16_t kSxOpMode = 690;
inline constexpr std::uint16_t kSxTorqSeqStart = 788;
inline constexpr std::uint16_t kSxTorqSeqStop = 789;

// Multi-axis starts and stop.
inline constexpr std::uint16_t kMxFirstStart = 200;
inline constexpr std::uint16_t kMxLastStart = 202;
inline constexpr std::uint16_t kMxStop = 203;

// Interpolation maps, moves and stop.
inline constexpr std::uint16_t kIxMapAxes = 220;
inline constexpr std::uint16_t kIxFirstMove = 230;
inline constexpr std::uint16_t kIxLastMove = 238;
inline constexpr std::uint16_t kIxStop = 239;
inline constexpr std::uint16_t kIxPathMove = 244;
inline constexpr std::uint16_t kIxPathMoveVia = 245;
inline constexpr std::uint16_t kIxHelical = 255;

// Compare output enable.
inline constexpr std::uint16_t kCmpEnable = 900;

}  // namespace vexo::MirrorCode

namespace vexo::MirrorField {

// Network configuration header (commands 3 and 4).
inline constexpr std::size_t kCycTime = 4;
inline constexpr std::size_t kNumOSects = 8;
inline constexpr std::size_t kNumISects = 9;
inline constexpr std::size_t kNumSlvs = 10;
inline constexpr std::size_t kNumDiChMap = 12;
inline constexpr std::size_t kNumDoChMap = 14;
inline constexpr std::size_t kNumAiChMap = 16;
inline constexpr std::size_t kNumAoChMap = 18;
inline constexpr std::size_t kNetCfgBytesRead = 20;

// Slave configuration (commands 9 and 10).
inline constexpr std::size_t kStaAddr = 10;
inline constexpr std::size_t kAxisWord = 12;  // bits 8-10: axis type
inline constexpr std::uint32_t kAxisTypeShift = 8;
inline constexpr std::uint32_t kAxisTypeMask = 0x7;

// Channel map (commands 11 and 12).
inline constexpr std::size_t kChanMapType = 0;
inline constexpr std::size_t kChanMapIndex = 2;
inline constexpr std::size_t kChanMapRecord = 4;

// Axis commands: axis, sub-operation (0 set), value.
inline constexpr std::size_t kAxis = 0;
inline constexpr std::size_t kSubOp = 1;
inline constexpr std::size_t kAxisValue = 2;
inline constexpr std::uint8_t kSubOpSet = 0;
inline constexpr std::uint8_t kOpModeNoMove = 8;

// Servo command (130): 16-bit axis, 8-bit on.
inline constexpr std::size_t kSvonOn = 2;

// Homing of a list of axes (301): signed 32-bit count, then per entry a
// 16-bit axis and a 16-bit start argument.
inline constexpr std::size_t kListCount = 0;
inline constexpr std::size_t kListEntries = 4;
inline constexpr std::size_t kListEntryBytes = 4;

// Multi-axis masks.
inline constexpr std::size_t kMaskLow = 0;
inline constexpr std::size_t kMaskHigh = 4;

// Interpolation map commands.
inline constexpr std::size_t kMapIndex = 0;
inline constexpr std::size_t kMapAxisCount = 4;
inline constexpr std::size_t kMapAxes = 8;

}  // namespace vexo::MirrorField
