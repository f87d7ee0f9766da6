#pragma once
// The single-axis motion commands the simulated firmware serves: servo and
// alarms, operation mode and drive targets, moves, overrides and stops,
// counts, and the profile settings. Every command names its axis in the
// payload; an axis the board does not serve (not configured, or beyond its
// capacity) is refused with result::kBadIndex, a payload shorter than its
// record with result::kBadPayload.
//
// Distances, positions and speeds travel in user units (the axis's unit
// distance and unit speed turn them into counts), times in seconds. Setting
// commands with a sub-operation byte set on 0 and answer the setting in the
// same record on 1.

#include <cstdint>
#include <functional>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"
#include "motion/AxisMotion.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kSetSpeedPattern = 102;       // SpeedPatternPayload, rates
inline constexpr std::uint16_t kGetSpeedPattern = 103;       // SpeedPatternPayload, answered
inline constexpr std::uint16_t kSetJerkRatio = 104;          // AxisFloatPayload (no sub-operation)
inline constexpr std::uint16_t kGetJerkRatio = 105;          // AxisFloatPayload, answered
inline constexpr std::uint16_t kSpeedRatio = 120;            // AxisFloatPayload
inline constexpr std::uint16_t kMinAccDecTime = 121;         // MinAccDecPayload
inline constexpr std::uint16_t kJerkMode = 128;              // AxisIntPayload
inline constexpr std::uint16_t kJerks = 129;                 // JerksPayload
inline constexpr std::uint16_t kServo = 130;                 // ServoPayload
inline constexpr std::uint16_t kAlarmResetOutput = 131;      // ByteAxisValuePayload
inline constexpr std::uint16_t kResetAlarm = 132;            // int32 axis
inline constexpr std::uint16_t kSecondaryAcc = 133;          // SecondaryRatePayload
inline constexpr std::uint16_t kSecondaryDec = 134;
inline constexpr std::uint16_t kSetSpeedPatternTimes = 135;  // SpeedPatternPayload, times
inline constexpr std::uint16_t kMoveVelocity = 160;          // AxisIntValuePayload: direction
inline constexpr std::uint16_t kMoveRelative = 161;          // AxisDoublePayload
inline constexpr std::uint16_t kMoveAbsolute = 162;          // AxisDoublePayload
inline constexpr std::uint16_t kOverrideSpeed = 163;         // int32 axis
inline constexpr std::uint16_t kOverrideDistance = 164;      // OverridePayload, ignored flag answered
inline constexpr std::uint16_t kOverrideTarget = 165;        // OverridePayload, ignored flag answered
inline constexpr std::uint16_t kStop = 166;                  // ByteAxisValuePayload: stop mode
inline constexpr std::uint16_t kSetCount = 167;              // AxisIntValuePayload
inline constexpr std::uint16_t kReadCounter = 168;           // CounterPayload, value answered
inline constexpr std::uint16_t kModeDisplay = 169;           // ModeDisplayPayload, mode answered
inline constexpr std::uint16_t kMoveRelativeInTime = 180;    // AxisTimedPayload
inline constexpr std::uint16_t kMoveAbsoluteInTime = 181;    // AxisTimedPayload
inline constexpr std::uint16_t kOperationMode = 690;         // OperationModePayload
inline constexpr std::uint16_t kVelocityCorrection = 699;    // ByteAxisDoublePayload
inline constexpr std::uint16_t kRdpOffset = 700;             // ByteAxisDoublePayload
inline constexpr std::uint16_t kTargetTorque = 790;          // TargetTorquePayload
inline constexpr std::uint16_t kTargetVelocity = 791;        // TargetVelocityPayload
}  // namespace command

inline constexpr std::uint8_t kSubOpSet = 0;
inline constexpr std::uint8_t kSubOpGet = 1;

#pragma pack(push, 1)
struct SpeedPatternPayload {
  std::uint16_t axis;
  std::uint16_t mode;
  double startSpeed;
  double endSpeed;
  double workSpeed;
  double acceleration;  // rate (102) or time (135)
  double deceleration;
};
struct AxisFloatPayload {  // 104, 105, 120
  std::uint16_t axis;
  std::uint8_t subOp;  // 120 only
  std::uint8_t reserved;
  float value;
};
struct MinAccDecPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  float minAccTime;
  float minDecTime;
  double lowLimitVelocity;
};
struct AxisIntPayload {  // 128
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::int32_t value;
};
struct JerksPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  double jerks[4];
};
struct SecondaryRatePayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t mode;
  double first;
  double second;
};
struct ServoPayload {
  std::uint16_t axis;
  std::uint8_t on;
  std::uint8_t reserved;
};
struct ByteAxisValuePayload {  // 131, 166
  std::uint8_t axis;
  std::uint8_t value;
};
struct AxisIntValuePayload {  // 160, 167
  std::int32_t axis;
  std::int32_t value;
};
struct AxisDoublePayload {  // 161, 162
  std::int32_t axis;
  double value;
};
struct AxisTimedPayload {  // 180, 181
  std::int32_t axis;
  double value;
  double seconds;
};
struct OverridePayload {  // 164, 165
  std::int32_t axis;
  double value;
  std::uint8_t ignored;
  std::uint8_t reserved[3];
};
struct CounterPayload {
  std::uint16_t axis;
  std::uint16_t counter;
  std::int32_t value;
};
struct ModeDisplayPayload {
  std::uint16_t axis;
  std::int8_t mode;
  std::uint8_t reserved;
};
struct OperationModePayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t mode;
};
struct ByteAxisDoublePayload {  // 699, 700
  std::uint8_t axis;
  std::uint8_t subOp;
  double value;
};
struct TargetTorquePayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::int16_t torque;
};
struct TargetVelocityPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  double velocity;
};
#pragma pack(pop)
static_assert(sizeof(SpeedPatternPayload) == 44);
static_assert(sizeof(AxisFloatPayload) == 8);
static_assert(sizeof(MinAccDecPayload) == 20);
static_assert(sizeof(AxisIntPayload) == 8);
static_assert(sizeof(JerksPayload) == 36);
static_assert(sizeof(SecondaryRatePayload) == 20);
static_assert(sizeof(ServoPayload) == 4);
static_assert(sizeof(ByteAxisValuePayload) == 2);
static_assert(sizeof(AxisIntValuePayload) == 8);
static_assert(sizeof(AxisDoublePayload) == 12);
static_assert(sizeof(AxisTimedPayload) == 20);
static_assert(sizeof(OverridePayload) == 16);
static_assert(sizeof(CounterPayload) == 8);
static_assert(sizeof(ModeDisplayPayload) == 4);
static_assert(sizeof(OperationModePayload) == 3);
static_assert(sizeof(ByteAxisDoublePayload) == 10);
static_assert(sizeof(TargetTorquePayload) == 6);
static_assert(sizeof(TargetVelocityPayload) == 12);

// The board result of a refused motion command (0 for none).
std::int32_t ResultOf(motion::Refusal refusal);

using EngineOf = std::function<NetworkEngine&(int network)>;
// Servo, alarms, operation mode, drive targets and mode display.
void RegisterDriveCommands(CommandDispatch& commands, EngineOf engineOf);
// Moves, overrides, stops and counts.
void RegisterMoveCommands(CommandDispatch& commands, EngineOf engineOf);
// Speed patterns and the other profile settings.
void RegisterProfileCommands(CommandDispatch& commands, EngineOf engineOf);

// Registers `work(model, command)` for `code`, run under the network's lock.
using ModelWork = CommandReply (*)(NetworkModel& model, const FirmwareCommand& command);
void RegisterModelWork(CommandDispatch& commands, const EngineOf& engineOf, std::uint16_t code, ModelWork work);

}  // namespace sim
