// The supervision settings of an axis: in-position check, start
// synchronisation, external stop and software limits (see
// motion/AxisSupervision.h for what the engine does with them).

#include <cmath>

#include "firmware/AxisSettingCommands.h"
#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "hw/BoardLayout.h"

namespace sim {

namespace {

using motion::AxisMotion;

// A setting with a sub-operation byte: `get` fills the payload in, `set`
// checks and stores it (false: refused).
template <class Payload, void (*Get)(const AxisMotion&, Payload&), bool (*Set)(AxisMotion&, const Payload&)>
CommandReply Setting(NetworkModel& model, const FirmwareCommand& command) {
  // The record is also the answer: a getter fills in only its own fields, and the axis and
  // sub-operation go back as received. Its presence is checked first because the axis number is
  // read from it.
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  if (payload->subOp == kSubOpGet) {
    Get(*engine, *payload);
    return AnswerRecord(*payload);
  }
  // The short circuit keeps Set from running for an unknown sub-operation, which gets the same
  // refusal as a value that Set rejects.
  if (payload->subOp != kSubOpSet || !Set(*engine, *payload)) return Refuse(result::kBadPayload);
  return Done();
}

// --- In-position check.
void GetInPosition(const AxisMotion& engine, InPositionPayload& payload) {
  payload.enable = engine.Supervision().inPosition.enabled ? 1 : 0;
  payload.range = engine.Supervision().inPosition.range;
}
bool SetInPosition(AxisMotion& engine, const InPositionPayload& payload) {
  // NaN and infinity are refused before the engine is touched, so a refused command leaves both
  // the enable and the range as they were.
  if (!std::isfinite(payload.range)) return false;
  engine.SetInPositionRange(payload.enable != 0, payload.range);
  return true;
}
void GetInPositionCounts(const AxisMotion& engine, InPositionCountsPayload& payload) {
  // The same enable flag is reported here and by GetInPosition; only the unit of the range differs
  // between the two records.
  payload.enable = engine.Supervision().inPosition.enabled ? 1 : 0;
  payload.counts = engine.Supervision().inPosition.rangeCounts;
}
bool SetInPositionCounts(AxisMotion& engine, const InPositionCountsPayload& payload) {
  // Both setters go through engine methods instead of writing the supervision fields directly,
  // unlike the stop and limit setters below. An integer count cannot be NaN or infinite, so there
  // is no finite check here.
  engine.SetInPositionCounts(payload.enable != 0, payload.counts);
  return true;
}

// --- Start synchronisation (separate set and read codes, no sub-operation).
CommandReply SyncEnvironment(NetworkModel& model, const FirmwareCommand& command) {
  // Serves both the set and the read code, and command.Code() tells them apart. A read also has to
  // bring the full-size record, although only its axis field is used.
  auto payload = RecordIn<SyncEnvironmentPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  motion::StartSync& sync = engine->Supervision().sync;
  if (command.Code() == command::kGetSyncEnvironment) {
    *payload = {payload->axis, sync.axis, sync.type, sync.positionMethod, sync.position};
    return AnswerRecord(*payload);
  }
  // A partner axis out of range is answered as an index error, while the other bad values below
  // are payload errors.
  if (payload->syncAxis >= DriveAxes::kMaxAxes) return Refuse(result::kBadIndex);
  // The two limits are exclusive, so the accepted values run from 0 to one below each. The checks
  // finish before the first assignment, which keeps a refused command from leaving a half-changed
  // setting.
  if (payload->syncType >= motion::kSyncTypes || payload->positionMethod >= motion::kSyncPositionMethods ||
      !std::isfinite(payload->position)) {
    return Refuse(result::kBadPayload);
  }
  // sync refers to the engine's own settings, so these assignments take effect directly. The
  // enabled and oneShot flags are not touched here; SyncEnable sets them.
  sync.axis = payload->syncAxis;
  sync.type = payload->syncType;
  sync.positionMethod = payload->positionMethod;
  sync.position = payload->position;
  return Done();
}

CommandReply SyncEnable(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<SyncEnablePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  motion::StartSync& sync = engine->Supervision().sync;
  // The read returns before the assignments below, so the flags sent along with a read request are
  // ignored and overwritten in the answer.
  if (command.Code() == command::kGetSyncEnable) {
    payload->enable = sync.enabled ? 1 : 0;
    payload->oneShot = sync.oneShot ? 1 : 0;
    return AnswerRecord(*payload);
  }
  // A nonzero byte counts as on and reads back as 1, so a sent 5 does not come back as 5.
  sync.enabled = payload->enable != 0;
  sync.oneShot = payload->oneShot != 0;
  // A waiting move no longer waits once its synchronisation is switched off.
  if (!sync.enabled) engine->ReleaseSync();
  return Done();
}

// --- External stop.
void GetStopEnable(const AxisMotion& engine, ExternalStopEnablePayload& payload) {
  payload.enable = engine.Supervision().externalStop.enabled ? 1 : 0;
}
bool SetStopEnable(AxisMotion& engine, const ExternalStopEnablePayload& payload) {
  // Switches only the flag. The mode and the environment have commands of their own and keep their
  // values while the stop is off.
  engine.Supervision().externalStop.enabled = payload.enable != 0;
  return true;
}
void GetStopMode(const AxisMotion& engine, ExternalStopModePayload& payload) {
  payload.mode = engine.Supervision().externalStop.offsetMode;
}
bool SetStopMode(AxisMotion& engine, const ExternalStopModePayload& payload) {
  engine.Supervision().externalStop.offsetMode = payload.mode;
  return true;
}
void GetStopEnvironment(const AxisMotion& engine, ExternalStopEnvironmentPayload& payload) {
  const motion::ExternalStop& stop = engine.Supervision().externalStop;
  payload.form = stop.form;
  payload.byteOffset = stop.byteOffset;
  payload.bitOffset = stop.bitOffset;
  payload.selector = stop.selector;
  payload.setting = stop.setting;
  payload.integerValue = stop.integerValue;
  payload.floatValue = stop.floatValue;
}
bool SetStopEnvironment(AxisMotion& engine, const ExternalStopEnvironmentPayload& payload) {
  // The float value must be finite whatever the form, so a caller that does not use it still has
  // to send a proper number such as 0.
  if (payload.form >= motion::kExternalStopForms || !std::isfinite(payload.floatValue)) return false;
  // Form 2 is checked by its selector, 0 or 1, and its offsets are not looked at. The other forms
  // address the image, where the bit offset may exceed 7 and carries into the byte: byte 2047 with
  // bit 7 stays at 2047 and passes, with bit 8 it reaches 2048, the image size, and is refused.
  if (payload.form == 2 ? payload.selector > 1
                        : std::uint32_t{payload.byteOffset} + payload.bitOffset / 8u >= layout::kImageSize) {
    return false;
  }
  // From here nothing can fail, so the environment changes as a whole or not at all. The enabled
  // flag and offsetMode stay as they are.
  motion::ExternalStop& stop = engine.Supervision().externalStop;
  stop.form = payload.form;
  stop.byteOffset = payload.byteOffset;
  stop.bitOffset = payload.bitOffset;
  stop.selector = payload.selector;
  stop.setting = payload.setting;
  stop.integerValue = payload.integerValue;
  stop.floatValue = payload.floatValue;
  return true;
}

// --- Software limits.
void GetLimits(const AxisMotion& engine, SoftLimitPayload& payload) {
  const motion::SoftLimits& limits = engine.Supervision().limits;
  payload.enable = limits.enabled ? 1 : 0;
  payload.decelerate = limits.decelerate ? 1 : 0;
  payload.negative = limits.negative;
  payload.positive = limits.positive;
}
bool SetLimits(AxisMotion& engine, const SoftLimitPayload& payload) {
  // The finite checks are needed besides the comparison, because a comparison with NaN is false
  // and would let it through. Equal limits are accepted: 5 and 5 pass, 10 and -10 do not. The rule
  // holds even when the record switches the limits off.
  if (!std::isfinite(payload.negative) || !std::isfinite(payload.positive) || payload.negative > payload.positive) {
    return false;
  }
  // The values are matched to the members of SoftLimits by position, so reordering that struct
  // would silently swap settings of the same type.
  engine.Supervision().limits = {payload.enable != 0, payload.decelerate != 0, payload.negative, payload.positive};
  return true;
}

}  // namespace

// Ties each command code to its handler. The getter and setter are template arguments, which makes
// each Setting instance a plain function with the same signature as SyncEnvironment and
// SyncEnable; those two are registered under two codes each.
void RegisterSupervisionCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kInPosition,
                    &Setting<InPositionPayload, &GetInPosition, &SetInPosition>);
  RegisterModelWork(commands, engineOf, command::kInPositionCounts,
                    &Setting<InPositionCountsPayload, &GetInPositionCounts, &SetInPositionCounts>);
  RegisterModelWork(commands, engineOf, command::kSetSyncEnvironment, &SyncEnvironment);
  RegisterModelWork(commands, engineOf, command::kGetSyncEnvironment, &SyncEnvironment);
  RegisterModelWork(commands, engineOf, command::kSetSyncEnable, &SyncEnable);
  RegisterModelWork(commands, engineOf, command::kGetSyncEnable, &SyncEnable);
  RegisterModelWork(commands, engineOf, command::kExternalStopEnable,
                    &Setting<ExternalStopEnablePayload, &GetStopEnable, &SetStopEnable>);
  RegisterModelWork(commands, engineOf, command::kExternalStopOffsetMode,
                    &Setting<ExternalStopModePayload, &GetStopMode, &SetStopMode>);
  RegisterModelWork(commands, engineOf, command::kExternalStopEnvironment,
                    &Setting<ExternalStopEnvironmentPayload, &GetStopEnvironment, &SetStopEnvironment>);
  RegisterModelWork(commands, engineOf, command::kSoftLimits, &Setting<SoftLimitPayload, &GetLimits, &SetLimits>);
}

}  // namespace sim
