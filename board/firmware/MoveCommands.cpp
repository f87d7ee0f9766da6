// Moves (relative, absolute, in a given time, velocity), their overrides,
// the stop, and the axis's counts. A move taken while the axis shows an
// error state is answered only once the record showing the move has gone
// out (see DriveAxes::AwaitStartShown).

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/MotionCommands.h"

namespace sim {

namespace {

using motion::AxisMotion;
using motion::Refusal;

CommandReply Outcome(Refusal refusal) { return refusal == Refusal::None ? Done() : Refuse(ResultOf(refusal)); }

// Common path of the single-axis moves. Payload fixes the record to read and Start the engine
// call, so a payload shorter than the record or an unserved axis is refused before any move is
// tried.
template <class Payload, Refusal (*Start)(AxisMotion&, const Payload&)>
CommandReply StartMove(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // Read before Start, since an accepted move can change the state and the error would no longer
  // show. A negative state is an error state.
  const bool fromError = engine->State() < 0;
  const Refusal refusal = Start(*engine, *payload);
  // A refusal, or a move from a state of 0 or more, is answered here. With state -1 and
  // Refusal::None the code goes on to the deferred answer.
  if (refusal != Refusal::None || !fromError) return Outcome(refusal);
  model.axes.AwaitStartShown(payload->axis, command.header);
  return CommandReply::NeverAnswered();
}

// These adapters give the engine's move methods the one signature that StartMove takes as its
// Start argument.
Refusal Relative(AxisMotion& engine, const AxisDoublePayload& move) { return engine.MoveBy(move.value); }
Refusal Absolute(AxisMotion& engine, const AxisDoublePayload& move) { return engine.MoveTo(move.value); }
Refusal RelativeInTime(AxisMotion& engine, const AxisTimedPayload& move) {
  return engine.MoveByInTime(move.value, move.seconds);
}
Refusal AbsoluteInTime(AxisMotion& engine, const AxisTimedPayload& move) {
  return engine.MoveToInTime(move.value, move.seconds);
}
// The value is a direction, not a speed: 1 is negative, as the multi-axis velocity move passes it.
Refusal Velocity(AxisMotion& engine, const AxisIntValuePayload& move) { return engine.MoveVelocity(move.value); }

// The payload is just the axis number, with no speed in it, and a served axis is always answered
// as done.
CommandReply OverrideSpeed(NetworkModel& model, const FirmwareCommand& command) {
  const auto axis = RecordIn<std::int32_t>(command.payload);
  if (!axis) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(*axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  engine->OverrideSpeed();
  return Done();
}

template <bool (AxisMotion::*Override)(double)>
CommandReply OverrideMove(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<OverridePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // An override the engine does not take is no refusal: the record is still answered, with ignored
  // at 1, or at 0 when the override was taken.
  payload->ignored = (engine->*Override)(payload->value) ? 0 : 1;
  return AnswerRecord(*payload);
}

CommandReply Stop(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<ByteAxisValuePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // The mode byte is passed on unchecked, so the engine's verdict decides the result.
  return Outcome(engine->Stop(payload->value));
}

CommandReply SetCount(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<AxisIntValuePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  return Outcome(engine->SetCount(payload->value));
}

CommandReply ReadCounter(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<CounterPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  const AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  const auto value = engine->Counter(payload->counter);
  // A counter number the engine has no value for counts as a bad payload, not as a bad index.
  if (!value) return Refuse(result::kBadPayload);
  payload->value = *value;
  return AnswerRecord(*payload);
}

}  // namespace

// Moves that share a record differ only in the adapter, which must take the same payload type as
// StartMove or the line does not compile.
void RegisterMoveCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kMoveVelocity, &StartMove<AxisIntValuePayload, &Velocity>);
  RegisterModelWork(commands, engineOf, command::kMoveRelative, &StartMove<AxisDoublePayload, &Relative>);
  RegisterModelWork(commands, engineOf, command::kMoveAbsolute, &StartMove<AxisDoublePayload, &Absolute>);
  RegisterModelWork(commands, engineOf, command::kMoveRelativeInTime,
                    &StartMove<AxisTimedPayload, &RelativeInTime>);
  RegisterModelWork(commands, engineOf, command::kMoveAbsoluteInTime,
                    &StartMove<AxisTimedPayload, &AbsoluteInTime>);
  RegisterModelWork(commands, engineOf, command::kOverrideSpeed, &OverrideSpeed);
  RegisterModelWork(commands, engineOf, command::kOverrideDistance, &OverrideMove<&AxisMotion::OverrideDistance>);
  RegisterModelWork(commands, engineOf, command::kOverrideTarget, &OverrideMove<&AxisMotion::OverrideTarget>);
  RegisterModelWork(commands, engineOf, command::kStop, &Stop);
  RegisterModelWork(commands, engineOf, command::kSetCount, &SetCount);
  RegisterModelWork(commands, engineOf, command::kReadCounter, &ReadCounter);
}

}  // namespace sim
