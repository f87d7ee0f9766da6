// Servo on and off, the drive's alarm and alarm-reset output, the operation
// mode, the drive's torque and velocity targets and its mode display.

#include <cmath>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/MotionCommands.h"
#include "slaves/Cia402.h"

namespace sim {

namespace {

using motion::Refusal;
using motion::Request;

// The request waits for the drive; the cycle that sees it carried out answers it.
CommandReply AnswerWhenDriveIsThere() { return CommandReply::NeverAnswered(); }

// The engine's answer has three forms: empty means refused, with the reason in `refusal`; Done
// means the servo already stands as asked and is answered at once; anything else means the drive
// still has to act, and the reply is left open.
CommandReply Servo(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<ServoPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // The engine decides on the reachability it was last told, so it is refreshed before the request
  // is made.
  engine->SetReachable(model.axes.DriveReachable(model.network, payload->axis));
  Refusal refusal = Refusal::None;
  const auto outcome = engine->SetServo(payload->on != 0, &refusal);
  if (!outcome) return Refuse(ResultOf(refusal));
  if (*outcome == Request::Done) return Done();
  // The header is handed over with the axis so that the later answer can be matched to this
  // command.
  model.axes.AwaitServo(payload->axis, command.header);
  return AnswerWhenDriveIsThere();
}

// Follows the same path as Servo, with the axis number as the whole payload: refresh the
// reachability, ask the engine, then refuse, answer at once or leave the command waiting under its
// header.
CommandReply ResetAlarm(NetworkModel& model, const FirmwareCommand& command) {
  const auto axis = RecordIn<std::int32_t>(command.payload);
  if (!axis) return Refuse(result::kBadPayload);
  motion::AxisMotion* engine = model.axes.Motion(*axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  engine->SetReachable(model.axes.DriveReachable(model.network, *axis));
  Refusal refusal = Refusal::None;
  const auto outcome = engine->ResetAlarm(&refusal);
  if (!outcome) return Refuse(ResultOf(refusal));
  if (*outcome == Request::Done) return Done();
  model.axes.AwaitAlarmReset(*axis, command.header);
  return AnswerWhenDriveIsThere();
}

// Sets the output to a level and answers immediately, with no wait for the drive, unlike
// ResetAlarm. Any nonzero value switches it on.
CommandReply AlarmResetOutput(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<ByteAxisValuePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  engine->SetAlarmResetOutput(payload->value != 0);
  return Done();
}

// One command both reads and sets the mode. A read fills the mode into the received record and
// sends that back, which is why the payload is not const here.
CommandReply OperationMode(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<OperationModePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  if (payload->subOp == kSubOpGet) {
    payload->mode = engine->OperationMode();
    return AnswerRecord(*payload);
  }
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);
  // The engine judges both the mode value and whether the axis may change now; its refusal is
  // translated into a result code.
  const Refusal refusal = engine->SetOperationMode(payload->mode);
  return refusal == Refusal::None ? Done() : Refuse(ResultOf(refusal));
}

// The drive of a served axis whose targets the board reaches, or the
// refusal: a bad axis, or a drive the board does not reach (not served).
std::optional<CommandReply> CheckTargets(NetworkModel& model, int axis) {
  // An empty return means the caller may go on. The lookup comes first, so a bad axis is reported
  // as such and not as a drive that is not served.
  const ServoDrive* drive = model.axes.DriveSlaveOf(model.network, axis);
  if (drive == nullptr) return Refuse(result::kBadIndex);
  if (!drive->BoardReachesTargets()) return CommandReply::NotServed();
  return std::nullopt;
}

// The torque lives in the drive's own object and not in the axis engine, so a read shows whatever
// was written last, including a torque set by a running torque sequence. An object without a value
// reads as 0.
CommandReply TargetTorque(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<TargetTorquePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  if (auto refusal = CheckTargets(model, payload->axis)) return std::move(*refusal);
  std::uint16_t index = 0;
  CoeDictionary* objects = model.axes.ObjectsOf(model.network, payload->axis, cia402::object::kTargetTorque, index);
  if (payload->subOp == kSubOpGet) {
    payload->torque = objects->Get<std::int16_t>(index, 0).value_or(0);
    return AnswerRecord(*payload);
  }
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);
  objects->Set<std::int16_t>(index, 0, payload->torque);
  return Done();
}

// Unlike the torque, the velocity target is kept by the axis engine. The drive is still checked
// first, so an axis whose targets the board does not reach is answered "not served" for reads too.
CommandReply TargetVelocity(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<TargetVelocityPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  if (auto refusal = CheckTargets(model, payload->axis)) return std::move(*refusal);
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (payload->subOp == kSubOpGet) {
    payload->velocity = engine->TargetVelocity();
    return AnswerRecord(*payload);
  }
  // NaN and infinities are turned away here, before they can enter the engine's motion
  // calculations.
  if (payload->subOp != kSubOpSet || !std::isfinite(payload->velocity)) return Refuse(result::kBadPayload);
  engine->SetTargetVelocity(payload->velocity);
  return Done();
}

// Read only, so the payload's sub-operation plays no part. The display is a signed byte, as CiA
// 402 gives manufacturer modes negative numbers.
CommandReply ModeDisplay(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<ModeDisplayPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  if (auto refusal = CheckTargets(model, payload->axis)) return std::move(*refusal);
  std::uint16_t index = 0;
  CoeDictionary* objects = model.axes.ObjectsOf(model.network, payload->axis, cia402::object::kModesDisplay, index);
  payload->mode = objects->Get<std::int8_t>(index, 0).value_or(0);
  return AnswerRecord(*payload);
}

}  // namespace

// Turns an engine refusal into the result code sent to the host. The switch has no default, so a
// compiler can warn when a new refusal lacks a case; the return after it catches values outside
// the enumeration. BadValue deliberately shares its code with a malformed payload.
std::int32_t ResultOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return 0;
    case Refusal::ServoOff:
      return result::kServoOff;
    case Refusal::DriveNotReady:
      return result::kDriveNotReady;
    case Refusal::Alarm:
      return result::kDriveAlarm;
    case Refusal::Busy:
      return result::kAxisBusy;
    case Refusal::BadValue:
      return result::kBadPayload;
    case Refusal::AtSoftLimit:
      return result::kAtSoftLimit;
    case Refusal::ExternalStop:
      return result::kExternalStopActive;
    case Refusal::Emergency:
      return result::kEmergencyActive;
    case Refusal::BeyondDriveLimits:
      return result::kBeyondDriveLimits;
    case Refusal::CouplingRing:
      return result::kCouplingRing;
  }
  return result::kBadPayload;
}

// Wraps a handler so that it runs on the model of the network named in the command. The outer
// lambda is stored and outlives this call, so it copies engineOf and work. The inner one may hold
// references because its result is the reply that Serve returns.
void RegisterModelWork(CommandDispatch& commands, const EngineOf& engineOf, std::uint16_t code, ModelWork work) {
  commands.Register(code, [engineOf, work](const FirmwareCommand& command) {
    return engineOf(command.network).Serve([&](NetworkModel model) { return work(model, command); });
  });
}

// Ties each command code to its handler. All of them go through RegisterModelWork, so a handler
// added here needs only the common signature and never looks up the engine itself.
void RegisterDriveCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kServo, &Servo);
  RegisterModelWork(commands, engineOf, command::kAlarmResetOutput, &AlarmResetOutput);
  RegisterModelWork(commands, engineOf, command::kResetAlarm, &ResetAlarm);
  RegisterModelWork(commands, engineOf, command::kOperationMode, &OperationMode);
  RegisterModelWork(commands, engineOf, command::kTargetTorque, &TargetTorque);
  RegisterModelWork(commands, engineOf, command::kTargetVelocity, &TargetVelocity);
  RegisterModelWork(commands, engineOf, command::kModeDisplay, &ModeDisplay);
}

}  // namespace sim
