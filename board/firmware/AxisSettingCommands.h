#pragma once
// The board commands of an axis's settings beyond its moves: homing and its
// settings, the supervision of moves (in-position check, start
// synchronisation, external stop, software limits) and the drive features
// (touch probes, automatic torque limit, ring counter, vibration
// suppression, control-mode limits, multi-step torque, the drive's digital
// outputs). As for the motion commands, an axis the board does not serve is
// refused with result::kBadIndex and a payload shorter than its record with
// result::kBadPayload; settings with a sub-operation byte set on 0 and
// answer on 1.
//
// The drive features that live in the drive's objects (probe function,
// control-mode limits, digital outputs) and the multi-step torque, which
// sets the drive's target torque, are served for drives whose targets the
// board reaches; for a drive whose targets only SDO reaches the board
// answers "not served" (the application then goes to the drive's objects).

#include <cstdint>

#include "firmware/CommandDispatch.h"
#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kSetProbeFunction = 106;      // ProbeFunctionPayload
inline constexpr std::uint16_t kGetProbeFunction = 107;      // ProbeFunctionPayload, function answered
inline constexpr std::uint16_t kSetSyncEnvironment = 108;    // SyncEnvironmentPayload
inline constexpr std::uint16_t kGetSyncEnvironment = 109;
inline constexpr std::uint16_t kSetSyncEnable = 110;         // SyncEnablePayload
inline constexpr std::uint16_t kGetSyncEnable = 111;
inline constexpr std::uint16_t kInPosition = 122;            // InPositionPayload
inline constexpr std::uint16_t kInPositionCounts = 123;      // InPositionCountsPayload
inline constexpr std::uint16_t kStartHoming = 300;           // AxisIntValuePayload: start argument
inline constexpr std::uint16_t kStartHomingList = 301;       // int32 count, then HomingListEntry each
inline constexpr std::uint16_t kSetHomingOption = 302;       // HomingOptionPayload
inline constexpr std::uint16_t kGetHomingOption = 303;
inline constexpr std::uint16_t kSetHomingMode = 304;         // AxisIntValuePayload
inline constexpr std::uint16_t kGetHomingMode = 305;
inline constexpr std::uint16_t kSetHomeOffset = 306;         // AxisIntValuePayload: counts
inline constexpr std::uint16_t kGetHomeOffset = 307;
inline constexpr std::uint16_t kSetHomingPattern = 308;      // HomingPatternPayload
inline constexpr std::uint16_t kGetHomingPattern = 309;
inline constexpr std::uint16_t kHomeOffsetEx = 310;          // HomeOffsetExPayload
inline constexpr std::uint16_t kAutoTorqueValue = 600;       // AutoTorqueValuePayload
inline constexpr std::uint16_t kAutoTorqueLimit = 601;       // AutoTorqueLimitPayload
inline constexpr std::uint16_t kAutoTorqueEnable = 602;      // AutoTorqueEnablePayload
inline constexpr std::uint16_t kAutoTorqueValueMode = 603;   // AutoTorqueValuePayload, set only
inline constexpr std::uint16_t kAutoTorqueEntry = 604;       // AutoTorqueEntryPayload
inline constexpr std::uint16_t kRingEnable = 680;            // AxisByteSettingPayload
inline constexpr std::uint16_t kRingRange = 681;             // RingRangePayload
inline constexpr std::uint16_t kRingDirection = 682;         // AxisByteSettingPayload
inline constexpr std::uint16_t kMaxTorqueOfVelocity = 691;   // LimitWordPayload
inline constexpr std::uint16_t kMaxSpeedOfTorque = 692;      // LimitIntPayload
inline constexpr std::uint16_t kMaxProfileSpeedOfTorque = 693;  // LimitDoublePayload (user units)
inline constexpr std::uint16_t kExternalStopEnable = 695;    // ExternalStopEnablePayload
inline constexpr std::uint16_t kExternalStopEnvironment = 696;  // ExternalStopEnvironmentPayload
inline constexpr std::uint16_t kSoftLimits = 697;            // SoftLimitPayload
inline constexpr std::uint16_t kExternalStopOffsetMode = 698;  // ExternalStopModePayload
inline constexpr std::uint16_t kStartTorqueSequence = 788;   // TorqueSequencePayload
inline constexpr std::uint16_t kStopTorqueSequence = 789;    // TorqueSequenceStopPayload
inline constexpr std::uint16_t kVibrationEnable = 1070;      // AxisByteSettingPayload
inline constexpr std::uint16_t kVibrationParameters = 1071;  // VibrationPayload
inline constexpr std::uint16_t kDriveOutputBit = 1073;       // DriveOutputBitPayload
inline constexpr std::uint16_t kDriveOutputWord = 1074;      // DriveOutputWordPayload
}  // namespace command

#pragma pack(push, 1)
struct ProbeFunctionPayload {
  std::uint16_t axis;
  std::uint8_t probe;
  std::uint8_t function;
};
struct SyncEnvironmentPayload {
  std::uint16_t axis;
  std::uint16_t syncAxis;
  std::uint16_t syncType;
  std::uint16_t positionMethod;
  double position;
};
struct SyncEnablePayload {
  std::uint16_t axis;
  std::uint8_t enable;
  std::uint8_t oneShot;
};
struct InPositionPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t enable;
  double range;
};
struct InPositionCountsPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t enable;
  std::int32_t counts;
};
struct HomingListEntry {
  std::uint16_t axis;
  std::uint16_t argument;
};
struct HomingOptionPayload {
  std::int32_t axis;
  std::int32_t option;
  std::int32_t value;
};
struct HomingPatternPayload {
  std::uint16_t axis;
  std::uint16_t mode;
  double speed;
  double acceleration;
  double deceleration;
  double reverseSpeed;
};
struct HomeOffsetExPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t moveToZero;
  std::int32_t direction;
  std::int32_t counts;
};
struct AutoTorqueValuePayload {  // 600, 603
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t valueMode;
  std::int16_t value;
};
struct AutoTorqueLimitPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::uint32_t limitWord;
  double firstLimit;
  double secondLimit;
  std::int32_t parameter;
};
struct AutoTorqueEnablePayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t enable;
  std::uint8_t secondEnable;
  std::uint8_t reserved;
};
struct AutoTorqueEntryPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::uint16_t index;
  std::int16_t value;
  std::int32_t parameter;
};
struct AxisByteSettingPayload {  // 680, 682, 1070
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t value;
};
struct RingRangePayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t option;
  double range;
};
struct VibrationPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::uint16_t third;
  double first;
  double second;
};
template <class Value>
struct LimitPayload {  // 691-693
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved[2];
  Value value;
};
using LimitWordPayload = LimitPayload<std::uint16_t>;
using LimitIntPayload = LimitPayload<std::int32_t>;
using LimitDoublePayload = LimitPayload<double>;
struct ExternalStopEnablePayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t enable;
  std::uint8_t reserved[2];
};
struct ExternalStopModePayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t mode;
  std::uint8_t reserved;
};
struct ExternalStopEnvironmentPayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t form;
  std::uint8_t reserved;
  std::uint16_t byteOffset;
  std::uint16_t bitOffset;
  std::uint16_t selector;
  std::uint16_t setting;
  std::int32_t integerValue;
  double floatValue;
};
struct SoftLimitPayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t enable;
  std::uint8_t decelerate;
  double negative;
  double positive;
};
struct TorqueStepRecord {
  std::int16_t torque;
  std::uint16_t referenceAxis;
  std::uint16_t comparison;
  double referencePosition;
};
struct TorqueSequencePayload {
  std::uint8_t axis;
  std::uint8_t count;
  std::int16_t torque;
  TorqueStepRecord steps[20];
};
struct TorqueSequenceStopPayload {
  std::uint8_t axis;
  std::uint8_t option;
  std::int16_t torque;
};
struct DriveOutputBitPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t bit;
  std::uint8_t value;
  std::uint8_t reserved;
};
struct DriveOutputWordPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::uint32_t word;
};
#pragma pack(pop)
static_assert(sizeof(ProbeFunctionPayload) == 4);
static_assert(sizeof(SyncEnvironmentPayload) == 16);
static_assert(sizeof(SyncEnablePayload) == 4);
static_assert(sizeof(InPositionPayload) == 12);
static_assert(sizeof(InPositionCountsPayload) == 8);
static_assert(sizeof(HomingListEntry) == 4);
static_assert(sizeof(HomingOptionPayload) == 12);
static_assert(sizeof(HomingPatternPayload) == 36);
static_assert(sizeof(HomeOffsetExPayload) == 12);
static_assert(sizeof(AutoTorqueValuePayload) == 6);
static_assert(sizeof(AutoTorqueLimitPayload) == 28);
static_assert(sizeof(AutoTorqueEnablePayload) == 6);
static_assert(sizeof(AutoTorqueEntryPayload) == 12);
static_assert(sizeof(AxisByteSettingPayload) == 4);
static_assert(sizeof(RingRangePayload) == 12);
static_assert(sizeof(VibrationPayload) == 22);
static_assert(sizeof(LimitWordPayload) == 6);
static_assert(sizeof(LimitIntPayload) == 8);
static_assert(sizeof(LimitDoublePayload) == 12);
static_assert(sizeof(ExternalStopEnablePayload) == 5);
static_assert(sizeof(ExternalStopModePayload) == 4);
static_assert(sizeof(ExternalStopEnvironmentPayload) == 24);
static_assert(sizeof(SoftLimitPayload) == 20);
static_assert(sizeof(TorqueStepRecord) == 14);
static_assert(sizeof(TorqueSequencePayload) == 284);
static_assert(sizeof(TorqueSequenceStopPayload) == 4);
static_assert(sizeof(DriveOutputBitPayload) == 6);
static_assert(sizeof(DriveOutputWordPayload) == 8);

// Homing commands 300-310.
void RegisterHomingCommands(CommandDispatch& commands, EngineOf engineOf);
// In-position check, start synchronisation, external stop, software limits.
void RegisterSupervisionCommands(CommandDispatch& commands, EngineOf engineOf);
// Touch probes, automatic torque limit, ring counter, vibration suppression,
// control-mode limits, multi-step torque, drive outputs.
void RegisterDriveFeatureCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
