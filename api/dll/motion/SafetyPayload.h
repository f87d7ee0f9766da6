#pragma once
// Board commands and payloads of the safety families: emergency inputs
// (ecmHEMG_, ecmSEMG_), collision pairs (ecmCollA_) and master-slave
// coupling (ecmMs*_). Settings and readings share a code; the operation
// byte says which (0 set, 1 get) and the board answers in the same record.

#include <cstdint>

#include "VexoEcatSdk.h"

namespace vexo {

namespace SafetyCmd {
inline constexpr int kTarget = 0;
inline constexpr std::uint16_t kMsSetSlvEnv = 350;
inline constexpr std::uint16_t kMsGetSlvEnv = 351;
inline constexpr std::uint16_t kMsStartSlv = 352;
inline constexpr std::uint16_t kMsStopSlv = 353;
inline constexpr std::uint16_t kMsSynchSlv = 354;
inline constexpr std::uint16_t kMsTorqFollow = 355;
inline constexpr std::uint16_t kHemgInput = 1040;
inline constexpr std::uint16_t kHemgInputList = 1041;
inline constexpr std::uint16_t kHemgNumInputs = 1042;
inline constexpr std::uint16_t kHemgStopMode = 1043;
inline constexpr std::uint16_t kHemgEnable = 1044;
inline constexpr std::uint16_t kSemgStopMode = 1050;
inline constexpr std::uint16_t kSemgState = 1051;
inline constexpr std::uint16_t kCollAEnv = 1060;
inline constexpr std::uint16_t kCollAEnable = 1061;
inline constexpr std::uint16_t kCollAStopMode = 1062;
}  // namespace SafetyCmd

inline constexpr std::uint32_t kHemgMaxInputs = 8;

// Whether the byte holding the bit a LogBitAddr names lies inside the
// 2048-byte process image: bits 16-31 count as a bit number whose whole
// bytes are added. The kind bits are not looked at: the board tells the
// kinds apart.
inline bool IsPointInImage(std::uint32_t logBitAddr) {
    return (logBitAddr & 0x3FFFu) + (logBitAddr >> 16) / 8u + 1u <= 2048u;
}

#pragma pack(push, 1)
struct HemgInputPayload {
    std::uint8_t Op;
    std::uint8_t InvertLogic;
    std::uint8_t Reserved[2];
    std::uint32_t LogBitAddr;
    std::int32_t FilterCount;
};
struct HemgListPayload {
    std::uint8_t Op;
    std::uint8_t Reserved[3];
    std::int32_t Value;
    std::uint32_t Count;
    TEcmHemgInput Entries[kHemgMaxInputs];
};
struct SafetyOpBytePayload {
    std::uint8_t Op;
    std::uint8_t Value;
};
struct CollAEnvPayload {
    std::uint8_t Op;
    std::uint8_t Pair;
    std::uint8_t MasterAxis;
    std::uint8_t SlvAxis;
    std::uint8_t SubOrAdd;
    std::uint8_t LessOrGreater;
    std::uint8_t Reserved[3];
    double Limit;
};
struct CollAEnablePayload {
    std::uint8_t Op;
    std::uint8_t Pair;
    std::uint8_t Enable;
};
struct CollAStopModePayload {
    std::uint8_t Op;
    std::uint8_t Pair;
    std::uint8_t IsDecelStop_M;
    std::uint8_t IsDecelStop_S;
};
struct MsSlvEnvPayload {
    std::int32_t SlvAxis;
    std::int32_t MasterAxis;
    float PosRatio;
};
struct MsSynchPayload {
    std::int32_t SlvAxis;
    double Value;
};
struct MsTorqFollowPayload {
    std::uint16_t SlvAxis;
    std::uint8_t Op;
    std::uint8_t Mode;
    std::int32_t Value;
};
#pragma pack(pop)
static_assert(sizeof(HemgInputPayload) == 12);
static_assert(sizeof(HemgListPayload) == 76);
static_assert(sizeof(CollAEnvPayload) == 17);
static_assert(sizeof(CollAEnablePayload) == 3);
static_assert(sizeof(CollAStopModePayload) == 4);
static_assert(sizeof(MsSlvEnvPayload) == 12);
static_assert(sizeof(MsSynchPayload) == 12);
static_assert(sizeof(MsTorqFollowPayload) == 8);

}  // namespace vexo
