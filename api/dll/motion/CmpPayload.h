/*
 * Defines the command codes, limits and byte layouts exchanged with the board for position
 * compare. The one-shot and continuous families share a record where their data agree, and differ
 * in the command code sent with it. Packing is set to 1, so field order and the reserved bytes
 * alone fix each offset, and the size checks at the end stop the build when a record's length
 * changes.
 */
#pragma once
// Board records of the position compare commands: the one-shot compare
// (900-906) and the continuous compare (920-928). Settings set on
// sub-operation 0 and are answered in the same record on 1.

#include <cstdint>

namespace vexo {

namespace CmpCmd {
inline constexpr std::uint16_t kOneEnable = 900;
inline constexpr std::uint16_t kOneCondition = 901;
inline constexpr std::uint16_t kOneOutResult = 902;
inline constexpr std::uint16_t kOneClearResult = 903;
inline constexpr std::uint16_t kOneChannel = 904;
inline constexpr std::uint16_t kOneOutputState = 905;
inline constexpr std::uint16_t kOneManualOut = 906;
inline constexpr std::uint16_t kContEnable = 920;
inline constexpr std::uint16_t kContTableSize = 921;
inline constexpr std::uint16_t kContTableEntry = 922;
inline constexpr std::uint16_t kContActiveIndex = 923;
inline constexpr std::uint16_t kContOutResult = 924;
inline constexpr std::uint16_t kContClearResult = 925;
inline constexpr std::uint16_t kContChannel = 926;
inline constexpr std::uint16_t kContOutputState = 927;
inline constexpr std::uint16_t kContManualOut = 928;
inline constexpr std::uint16_t kTimeoutMs = 1000;
// Counter types and compare methods the board knows.
inline constexpr std::uint32_t kCntrTypes = 2;
inline constexpr std::uint32_t kMethods = 7;
inline constexpr std::uint32_t kMaxTableSize = 32767;
}  // namespace CmpCmd

#pragma pack(push, 1)
struct CmpBytePayload {  // enable (900, 920) and output state (905, 927)
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Value;
};
// Four single bytes put CmpPos at offset 4, giving 12 bytes. With natural 8-byte alignment the
// double would move to offset 8 and the record would grow to 16.
struct CmpConditionPayload {  // 901
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint8_t CmpCntrType;
    std::uint8_t CmpMethod;
    double CmpPos;
};
struct CmpResultPayload {  // 902, 924
    std::uint16_t Axis;
    std::uint8_t Reserved[2];
    std::int32_t OutCount;
    double LastOutPos;
};
struct CmpClearPayload {  // 903, 925
    std::uint16_t Axis;
    std::uint8_t Reserved[2];
};
// The two reserved bytes bring OutChan_LogBitAddr to offset 4.
struct CmpChannelPayload {  // 904, 926
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved[2];
    std::uint32_t OutChan_LogBitAddr;
    std::uint16_t OutSigLogic;
    std::uint16_t OutSigOnTime;
};
struct CmpManualPayload {  // 906, 928
    std::uint8_t Axis;
};
// Axis takes 16 bits here, so SubOp sits at offset 2 and not at 1 as in the byte-axis records.
struct CmpTableIntPayload {  // table size (921), active index (923)
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::int32_t Value;
};
// Counter type and method are 16 bits wide here but 8 bits in the one-shot condition, so the two
// records are not interchangeable.
struct CmpTableEntryPayload {  // 922
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint16_t TableIdx;
    std::uint16_t CmpCntrType;
    std::uint16_t CmpMethod;
    double CmpPos;
};
#pragma pack(pop)
static_assert(sizeof(CmpBytePayload) == 3);
static_assert(sizeof(CmpConditionPayload) == 12);
static_assert(sizeof(CmpResultPayload) == 16);
static_assert(sizeof(CmpClearPayload) == 4);
static_assert(sizeof(CmpChannelPayload) == 12);
static_assert(sizeof(CmpManualPayload) == 1);
static_assert(sizeof(CmpTableIntPayload) == 8);
static_assert(sizeof(CmpTableEntryPayload) == 16);

}  // namespace vexo
