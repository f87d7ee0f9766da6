#pragma once
// Payloads of an axis's homing, supervision and drive-feature commands,
// packed as the board reads them.

#include <cstdint>

#pragma pack(push, 1)
namespace vexo {

// --- Homing.
// Command 301: one entry of the list behind the 32-bit count.
struct HomeListEntry {
    std::uint16_t Axis;
    std::uint16_t Arg;
};
static_assert(sizeof(HomeListEntry) == 4);
inline constexpr int kMaxHomeListAxes = 64;

// Commands 302, 303: axis, option id, value.
struct HomeOptionPayload {
    std::int32_t Axis;
    std::int32_t OptionId;
    std::int32_t Value;
};
static_assert(sizeof(HomeOptionPayload) == 12);

// Commands 308, 309: the homing speed pattern.
struct HomeSpeedPattPayload {
    std::uint16_t Axis;
    std::uint16_t SpdMode;
    double Vel;
    double Acc;
    double Dec;
    double HomeSpecVel;
};
static_assert(sizeof(HomeSpeedPattPayload) == 36);

// Command 310: the home offset with its options.
struct HomeOffsetExPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t IsMoveToZero;
    std::int32_t OffsetDir;
    std::int32_t Counts;
};
static_assert(sizeof(HomeOffsetExPayload) == 12);

// --- Supervision.
// Command 122: in-position check in user units.
struct SxMastInpPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t IsEnable;
    double InpRange;
};
static_assert(sizeof(SxMastInpPayload) == 12);

// Command 123: in-position check in counts.
struct SxMastInpCntPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t IsEnable;
    std::int32_t InpRangeCnt;
};
static_assert(sizeof(SxMastInpCntPayload) == 8);

// Commands 108, 109: start synchronisation environment.
struct SxSyncEnvPayload {
    std::uint16_t Axis;
    std::uint16_t SyncAxis;
    std::uint16_t SyncType;
    std::uint16_t PosSyncMethod;
    double SyncPosition;
};
static_assert(sizeof(SxSyncEnvPayload) == 16);

// Commands 110, 111: start synchronisation enable.
struct SxSyncEnablePayload {
    std::uint16_t Axis;
    std::uint8_t IsEnable;
    std::uint8_t IsOneShot;
};
static_assert(sizeof(SxSyncEnablePayload) == 4);

// Command 695: external stop enable; 698: its offset-distance mode (4 bytes).
struct SxExtStopBytePayload {
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Value;
    std::uint8_t Reserved[2];
};
static_assert(sizeof(SxExtStopBytePayload) == 5);
inline constexpr std::uint16_t kExtStopEnableLength = 5;
inline constexpr std::uint16_t kExtStopModeLength = 4;

// Command 696: the external stop environment.
struct TEcmSxExtStopEnv {
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Form;
    std::uint8_t Reserved;
    std::uint16_t ByteOfs;
    std::uint16_t BitOfs;
    std::uint16_t InputSel;
    std::uint16_t Setting;
    std::int32_t IntValue;
    double FloatValue;
};
static_assert(sizeof(TEcmSxExtStopEnv) == 24);

// Command 697: software limits.
struct SxSoftLimitPayload {
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint8_t IsEnable;
    std::uint8_t IsDecelStop;
    double NegLimit;
    double PosLimit;
};
static_assert(sizeof(SxSoftLimitPayload) == 20);

// --- Drive features.
// Commands 106, 107: touch-probe function.
struct SxTouchProbePayload {
    std::uint16_t Axis;
    std::uint8_t Probe;
    std::uint8_t Func;
};
static_assert(sizeof(SxTouchProbePayload) == 4);

// Commands 600, 603: automatic torque value (and value mode).
struct SxAutoTorqValuePayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t ValMode;
    std::int16_t Value;
};
static_assert(sizeof(SxAutoTorqValuePayload) == 6);

// Command 601: automatic torque limit record.
struct SxAutoTorqLimitPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::uint32_t LimitWord;
    double Limit1;
    double Limit2;
    std::int32_t LimitParam;
};
static_assert(sizeof(SxAutoTorqLimitPayload) == 28);

// Command 602: automatic torque enable.
struct SxAutoTorqEnablePayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Enable;
    std::uint8_t Enable2;
    std::uint8_t Reserved;
};
static_assert(sizeof(SxAutoTorqEnablePayload) == 6);

// Command 604: one entry of the automatic torque table.
struct SxAutoTorqEntryPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::uint16_t Index;
    std::int16_t Value;
    std::int32_t Param;
};
static_assert(sizeof(SxAutoTorqEntryPayload) == 12);

// Commands 680, 682, 1070: a byte setting.
struct SxByteSettingPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Value;
};
static_assert(sizeof(SxByteSettingPayload) == 4);

// Command 681: the ring position range.
struct SxRingRangePayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Option;
    double Range;
};
static_assert(sizeof(SxRingRangePayload) == 12);

// Command 1071: vibration-suppression parameters (the doubles unaligned).
struct SxZvisParamPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::uint16_t Param3;
    double Param1;
    double Param2;
};
static_assert(sizeof(SxZvisParamPayload) == 22);

// Commands 691-693: a control-mode limit behind an 8-bit axis.
template <class Value>
struct SxCmLimitPayload {
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved[2];
    Value Limit;
};
static_assert(sizeof(SxCmLimitPayload<std::uint16_t>) == 6);
static_assert(sizeof(SxCmLimitPayload<std::int32_t>) == 8);
static_assert(sizeof(SxCmLimitPayload<double>) == 12);

// Command 788: the multi-step torque sequence.
struct SxMulTorqStep {
    std::int16_t TorqVal;
    std::uint16_t RefAxis;
    std::uint16_t RefCmpMode;
    double RefPos;
};
static_assert(sizeof(SxMulTorqStep) == 14);
inline constexpr int kMaxMulTorqSteps = 20;
struct SxMulTorqPayload {
    std::uint8_t Axis;
    std::uint8_t NumSteps;
    std::int16_t Torque;
    SxMulTorqStep Steps[kMaxMulTorqSteps];
};
static_assert(sizeof(SxMulTorqPayload) == 284);

// Command 789: stop of the sequence.
struct SxMulTorqStopPayload {
    std::uint8_t Axis;
    std::uint8_t StopOption;
    std::int16_t Torque;
};
static_assert(sizeof(SxMulTorqStopPayload) == 4);

// Command 1073: one drive output bit.
struct SxDriveDoBitPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t BitNo;
    std::uint8_t Value;
    std::uint8_t Reserved;
};
static_assert(sizeof(SxDriveDoBitPayload) == 6);

// Command 1074: the drive output word.
struct SxDriveDoWordPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::uint32_t Word;
};
static_assert(sizeof(SxDriveDoWordPayload) == 8);

}  // namespace vexo
#pragma pack(pop)
