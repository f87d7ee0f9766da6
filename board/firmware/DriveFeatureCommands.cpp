// Drive features of an axis: touch-probe function, automatic torque limit
// (held on the drive through its torque limits),
// ring counter, vibration suppression, control-mode limits, multi-step
// torque and the drive's digital outputs. Those that live in the drive's
// objects reach it the way the board reaches the drive's targets, so a
// drive whose targets only SDO reaches is answered "not served".

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>

#include "firmware/AxisSettingCommands.h"
#include "firmware/AxisSettingHandler.h"
#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "slaves/Cia402.h"

namespace sim {

namespace {

namespace o = cia402::object;
using motion::AxisFeatures;
using motion::AxisSettings;

// The axis's object `index` in its drive, for a drive the board reaches;
// otherwise the refusal.
struct DriveObject {
  // Usable only while `refusal` is empty, so callers must test that first.
  CoeDictionary* objects = nullptr;
  // The index to use with `objects`. ObjectsOf fills it in, so it may differ from the index that
  // was asked for.
  std::uint16_t index = 0;
  std::optional<CommandReply> refusal;
};
// Finds the drive, checks that the board reaches its targets, then looks up the object. An axis
// without a drive and a drive without the object both give a bad index; an unreached drive gives
// "not served".
DriveObject ReachedObject(NetworkModel& model, int axis, std::uint16_t index) {
  DriveObject found;
  const ServoDrive* drive = model.axes.DriveSlaveOf(model.network, axis);
  if (drive == nullptr) {
    found.refusal = Refuse(result::kBadIndex);
  } else if (!drive->BoardReachesTargets()) {
    found.refusal = CommandReply::NotServed();
  } else {
    found.objects = model.axes.ObjectsOf(model.network, axis, index, found.index);
    if (found.objects == nullptr) found.refusal = Refuse(result::kBadIndex);
  }
  return found;
}

// --- Touch-probe function: probe 0 in the low byte of 0x60B8, probe 1 in the high byte.
CommandReply ProbeFunction(NetworkModel& model, const FirmwareCommand& command) {
  // Serves both the set and the get command; the command code, not a sub-operation, decides which
  // is meant.
  auto payload = RecordIn<ProbeFunctionPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  DriveObject object = ReachedObject(model, payload->axis, o::kProbeFunction);
  if (object.refusal) return std::move(*object.refusal);
  if (payload->probe > 1) return Refuse(result::kBadPayload);
  // Probe numbers above 1 were refused just before, so the shift is 0 or 8 and stays within the
  // 16-bit word.
  const unsigned shift = payload->probe == 0 ? 0 : 8;
  const std::uint16_t word = object.objects->Get<std::uint16_t>(object.index, 0).value_or(0);
  if (command.Code() == command::kGetProbeFunction) {
    // The cast keeps only the low eight bits: of 0x1122, probe 0 reads 0x22 and probe 1 reads
    // 0x11.
    payload->function = static_cast<std::uint8_t>(word >> shift);
    return AnswerRecord(*payload);
  }
  // Replaces one probe's byte and keeps the other's: with the word 0x1122, probe 1 and function
  // 0x33, the mask leaves 0x0022 and the result is 0x3322.
  const auto updated = static_cast<std::uint16_t>((word & ~(0xFFu << shift)) | (unsigned{payload->function} << shift));
  object.objects->Set<std::uint16_t>(object.index, 0, updated);
  return Done();
}

// Puts the automatic torque limit of `autoTorque` onto the axis's drive:
// while enabled, its value as the drive's torque limit of both directions
// (the drive's own limits kept to be given back), else the drive's own
// limits back. The refusal when the board does not reach the drive's
// objects; nothing is written then.
std::optional<CommandReply> ApplyAutoTorque(NetworkModel& model, int axis, motion::AutoTorque& autoTorque) {
  const bool enabled = autoTorque.enable != 0;
  // Disabled with no kept limits means the drive was never changed, so there is nothing to give
  // back. Such a set succeeds even when the drive is not reached.
  if (!enabled && !autoTorque.driveLimits) return std::nullopt;
  const std::uint16_t indexes[2] = {o::kPositiveTorqueLimit, o::kNegativeTorqueLimit};
  DriveObject limits[2];
  // Both objects are looked up before either is written; a refusal on the second side would
  // otherwise leave the drive with one changed limit.
  for (std::size_t side = 0; side < 2; ++side) {
    limits[side] = ReachedObject(model, axis, indexes[side]);
    if (limits[side].refusal) return std::move(*limits[side].refusal);
  }
  // The drive's limits are kept only on the change from off to on. If the drive holds 3000 and the
  // limit is enabled at 500 and then moved to 800, the kept value stays 3000; reading again at the
  // second set would keep 500 as the drive's own.
  if (enabled && !autoTorque.driveLimits) {
    autoTorque.driveLimits.emplace();
    for (std::size_t side = 0; side < 2; ++side) {
      (*autoTorque.driveLimits)[side] = limits[side].objects->Get<std::uint16_t>(limits[side].index, 0).value_or(0);
    }
  }
  // The drive's limits are unsigned magnitudes, so the sign is dropped: -500 becomes 500 for both
  // directions. The value is widened to int before its absolute value is taken.
  const auto value = static_cast<std::uint16_t>(std::abs(int{autoTorque.value}));
  for (std::size_t side = 0; side < 2; ++side) {
    limits[side].objects->Set<std::uint16_t>(limits[side].index, 0, enabled ? value : (*autoTorque.driveLimits)[side]);
  }
  // Forgetting the kept limits makes the next enable read them afresh, including changes made to
  // the drive in between.
  if (!enabled) autoTorque.driveLimits.reset();
  return std::nullopt;
}

// A setting the board keeps in the axis's features: `get` fills the payload
// in, `set` stores it (false: refused). With `ActsOnDrive` a set of the
// automatic torque limit reaches the drive before it is kept.
template <class Payload, void (*Get)(const AxisFeatures&, Payload&), bool (*Set)(AxisFeatures&, const Payload&),
          bool ActsOnDrive = false>
CommandReply Feature(NetworkModel& model, const FirmwareCommand& command) {
  // The axis is checked before the sub-operation, so a bad axis gives a bad index whatever was
  // asked of it.
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisFeatures* features = model.axes.Features(payload->axis);
  if (features == nullptr) return Refuse(result::kBadIndex);
  if (payload->subOp == kSubOpGet) {
    Get(*features, *payload);
    return AnswerRecord(*payload);
  }
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);
  // The change is made on a copy. A value refused by Set or a drive that is not reached leaves the
  // kept features as they were.
  AxisFeatures updated = *features;
  if (!Set(updated, *payload)) return Refuse(result::kBadPayload);
  if constexpr (ActsOnDrive) {
    // This also records or clears the kept drive limits in the copy, so the copy must be stored
    // afterwards; otherwise a later disable could not give them back.
    if (auto refusal = ApplyAutoTorque(model, payload->axis, updated.autoTorque)) return std::move(*refusal);
  }
  *features = std::move(updated);
  return Done();
}

// --- Automatic torque limit.
void GetTorqueValue(const AxisFeatures& features, AutoTorqueValuePayload& payload) {
  payload.valueMode = features.autoTorque.valueMode;
  payload.value = features.autoTorque.value;
}
// Changes the value alone. The payload's value mode is ignored here, although a read reports it;
// SetTorqueValueMode is what changes it.
bool SetTorqueValue(AxisFeatures& features, const AutoTorqueValuePayload& payload) {
  features.autoTorque.value = payload.value;
  return true;
}
// Sets mode and value together, so that both take effect in one command.
bool SetTorqueValueMode(AxisFeatures& features, const AutoTorqueValuePayload& payload) {
  features.autoTorque.valueMode = payload.valueMode;
  features.autoTorque.value = payload.value;
  return true;
}
// Repeats the set path of Feature by hand, because this command has no read form and Feature would
// answer a get. The drive is updated before the features are stored, as there.
CommandReply TorqueValueMode(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<AutoTorqueValuePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisFeatures* features = model.axes.Features(payload->axis);
  if (features == nullptr) return Refuse(result::kBadIndex);
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);  // no read form
  AxisFeatures updated = *features;
  SetTorqueValueMode(updated, *payload);
  if (auto refusal = ApplyAutoTorque(model, payload->axis, updated.autoTorque)) return std::move(*refusal);
  *features = std::move(updated);
  return Done();
}
void GetTorqueLimit(const AxisFeatures& features, AutoTorqueLimitPayload& payload) {
  payload.limitWord = features.autoTorque.limitWord;
  payload.firstLimit = features.autoTorque.firstLimit;
  payload.secondLimit = features.autoTorque.secondLimit;
  payload.parameter = features.autoTorque.limitParameter;
}
// Both limits are checked before the first assignment. These settings are only kept and read back:
// the command is registered without the drive step, so a set writes nothing to the drive.
bool SetTorqueLimit(AxisFeatures& features, const AutoTorqueLimitPayload& payload) {
  if (!std::isfinite(payload.firstLimit) || !std::isfinite(payload.secondLimit)) return false;
  features.autoTorque.limitWord = payload.limitWord;
  features.autoTorque.firstLimit = payload.firstLimit;
  features.autoTorque.secondLimit = payload.secondLimit;
  features.autoTorque.limitParameter = payload.parameter;
  return true;
}
void GetTorqueEnable(const AxisFeatures& features, AutoTorqueEnablePayload& payload) {
  payload.enable = features.autoTorque.enable;
  payload.secondEnable = features.autoTorque.secondEnable;
}
// The enable byte is kept as sent and reads back unchanged; ApplyAutoTorque takes any nonzero
// value as on. The second enable is stored beside it and has no part in that decision.
bool SetTorqueEnable(AxisFeatures& features, const AutoTorqueEnablePayload& payload) {
  features.autoTorque.enable = payload.enable;
  features.autoTorque.secondEnable = payload.secondEnable;
  return true;
}
void GetTorqueEntry(const AxisFeatures& features, AutoTorqueEntryPayload& payload) {
  // A getter cannot refuse, so an index past the table leaves the payload as received. TorqueEntry
  // turns such reads away before they get here.
  if (payload.index >= motion::AutoTorque::kEntries) return;
  payload.value = features.autoTorque.entries[payload.index].value;
  payload.parameter = features.autoTorque.entries[payload.index].parameter;
}
// The index is checked against the table size before the write; false becomes a bad payload in
// Feature.
bool SetTorqueEntry(AxisFeatures& features, const AutoTorqueEntryPayload& payload) {
  if (payload.index >= motion::AutoTorque::kEntries) return false;
  features.autoTorque.entries[payload.index] = {payload.value, payload.parameter};
  return true;
}
// Takes over just one case, the read of an entry outside the table, which Feature would answer as
// a success. The axis is tested first there, so a bad axis still gives a bad index as in Feature.
// A malformed payload falls through and is refused by Feature.
CommandReply TorqueEntry(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<AutoTorqueEntryPayload>(command.payload);
  if (payload && payload->subOp == kSubOpGet && payload->index >= motion::AutoTorque::kEntries) {
    return model.axes.Features(payload->axis) == nullptr ? Refuse(result::kBadIndex) : Refuse(result::kBadPayload);
  }
  return Feature<AutoTorqueEntryPayload, &GetTorqueEntry, &SetTorqueEntry>(model, command);
}

// --- Ring counter (kept by the axis engine, which wraps its positions).
void GetRingEnable(const AxisSettings& settings, AxisByteSettingPayload& payload) {
  payload.value = settings.ring.enable;
}
// Accepts any byte and keeps it as sent, so a read returns the same value.
bool SetRingEnable(AxisSettings& settings, const AxisByteSettingPayload& payload) {
  settings.ring.enable = payload.value;
  return true;
}
void GetRingRange(const AxisSettings& settings, RingRangePayload& payload) {
  payload.option = settings.ring.rangeOption;
  payload.range = settings.ring.range;
}
bool SetRingRange(AxisSettings& settings, const RingRangePayload& payload) {
  // The range must be finite and above zero, since positions cannot be wrapped into an empty or
  // negative ring. Both fields are assigned only after this check.
  if (!std::isfinite(payload.range) || !(payload.range > 0.0)) return false;
  settings.ring.range = payload.range;
  settings.ring.rangeOption = payload.option;
  return true;
}
void GetRingDirection(const AxisSettings& settings, AxisByteSettingPayload& payload) {
  payload.value = settings.ring.directionMode;
}
bool SetRingDirection(AxisSettings& settings, const AxisByteSettingPayload& payload) {
  // Valid modes run from 0 to kRingDirectionModes - 1.
  if (payload.value >= motion::kRingDirectionModes) return false;
  settings.ring.directionMode = payload.value;
  return true;
}

// --- Vibration suppression (kept by the axis engine, which shapes its moves' commands).
void GetVibrationEnable(const AxisSettings& settings, AxisByteSettingPayload& payload) {
  payload.value = settings.vibration.enable;
}
bool SetVibrationEnable(AxisSettings& settings, const AxisByteSettingPayload& payload) {
  settings.vibration.enable = payload.value;
  return true;
}
void GetVibration(const AxisSettings& settings, VibrationPayload& payload) {
  payload.first = settings.vibration.first;
  payload.second = settings.vibration.second;
  payload.third = settings.vibration.third;
}
// The first two parameters must be finite and are checked before anything is assigned, so a
// refused payload changes none of the three.
bool SetVibration(AxisSettings& settings, const VibrationPayload& payload) {
  if (!std::isfinite(payload.first) || !std::isfinite(payload.second)) return false;
  settings.vibration.first = payload.first;
  settings.vibration.second = payload.second;
  settings.vibration.third = payload.third;
  return true;
}

// --- Control-mode limits, kept in the drive's objects: the torque limit in
// velocity control (0x6072), the speed limits in torque control (0x6080,
// and 0x607F in counts from user units).
template <class Value, class Stored>
CommandReply DriveLimit(NetworkModel& model, const FirmwareCommand& command, std::uint16_t object) {
  // `Value` is the type in the payload and `Stored` the type of the drive's object. A
  // floating-point `Value` marks a limit in user units that needs converting to counts; an integer
  // one is passed on without scaling.
  auto payload = RecordIn<LimitPayload<Value>>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  DriveObject found = ReachedObject(model, payload->axis, object);
  if (found.refusal) return std::move(*found.refusal);
  // The axis's unit speed is asked for only when the limit is in user units. Without one, a factor
  // of 1 makes user units and counts the same.
  const double unit = std::is_floating_point_v<Value> ? model.axes.UnitSpeed(payload->axis).value_or(1.0) : 1.0;
  if (payload->subOp == kSubOpGet) {
    const Stored stored = found.objects->Get<Stored>(found.index, 0).value_or(0);
    // A unit of zero is replaced by 1, so a read never divides by zero.
    payload->value = std::is_floating_point_v<Value> ? static_cast<Value>(stored / (unit != 0.0 ? unit : 1.0))
                                                     : static_cast<Value>(stored);
    return AnswerRecord(*payload);
  }
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);
  Stored stored{};
  if constexpr (std::is_floating_point_v<Value>) {
    // With 1000 counts per unit, 2.5004 gives 2500.4 and is stored as 2500, so it reads back as
    // 2.5.
    const double counts = std::round(payload->value * unit);  // whole counts, as every conversion from user units
    // The range is checked while the number is still a double, because converting one that does
    // not fit the integer type is undefined in C++. The product is tested and not just the input,
    // as a finite value times the unit can still overflow.
    if (!std::isfinite(counts) || counts < 0.0 || counts > std::numeric_limits<Stored>::max()) {
      return Refuse(result::kBadPayload);
    }
    stored = static_cast<Stored>(counts);
  } else {
    stored = static_cast<Stored>(payload->value);
  }
  found.objects->Set<Stored>(found.index, 0, stored);
  return Done();
}
// Raw drive units on both sides, with the same 16-bit type in payload and object.
CommandReply MaxTorque(NetworkModel& model, const FirmwareCommand& command) {
  return DriveLimit<std::uint16_t, std::uint16_t>(model, command, o::kMaxTorque);
}
CommandReply MaxSpeed(NetworkModel& model, const FirmwareCommand& command) {
  return DriveLimit<std::int32_t, std::uint32_t>(model, command, o::kMaxMotorSpeed);
}
// The only one of the three limits given in user units: the double payload type is what switches
// on the conversion in DriveLimit.
CommandReply MaxProfileSpeed(NetworkModel& model, const FirmwareCommand& command) {
  return DriveLimit<double, std::uint32_t>(model, command, o::kMaxProfileVelocity);
}

// --- Multi-step torque.
CommandReply StartTorqueSequence(NetworkModel& model, const FirmwareCommand& command) {
  // Everything that can be refused from the payload is checked before the axis is touched. Only
  // then come the mode change, the starting torque and the sequence itself, which
  // RunTorqueSequences carries on in later cycles.
  const auto payload = RecordIn<TorqueSequencePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  DriveObject torque = ReachedObject(model, payload->axis, o::kTargetTorque);
  if (torque.refusal) return std::move(*torque.refusal);
  // The count bounds the loop over the fixed step arrays, so it is checked before the first step
  // is read. A count of 0 is accepted and just holds the starting torque.
  if (payload->count > motion::TorqueSequence::kMaxSteps) return Refuse(result::kBadPayload);
  motion::TorqueSequence sequence;
  sequence.count = payload->count;
  for (std::size_t n = 0; n < sequence.count; ++n) {
    const TorqueStepRecord& record = payload->steps[n];
    // Each step may follow a different axis, and one bad reference refuses the whole sequence.
    if (model.axes.Motion(record.referenceAxis) == nullptr) return Refuse(result::kBadIndex);
    if (record.comparison > 1 || !std::isfinite(record.referencePosition)) return Refuse(result::kBadPayload);
    sequence.steps[n] = {record.torque, record.referenceAxis, record.comparison, record.referencePosition};
  }
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  // The sequence is stored only after the engine has accepted torque mode; RunTorqueSequences ends
  // any sequence whose axis is not in that mode.
  if (const motion::Refusal refusal = engine->SetOperationMode(motion::kModeTorque); refusal != motion::Refusal::None) {
    return Refuse(ResultOf(refusal));
  }
  // This torque applies until the first step's condition is met.
  torque.objects->Set<std::int16_t>(torque.index, 0, payload->torque);
  sequence.running = true;
  // Overwrites any sequence still under way on this axis, so a new start needs no stop before it.
  model.axes.Features(payload->axis)->torqueSequence = sequence;
  return Done();
}

// Option 0 brings the axis back under position control where it stands;
// any other keeps it under torque control at the stop's torque.
CommandReply StopTorqueSequence(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<TorqueSequenceStopPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  DriveObject torque = ReachedObject(model, payload->axis, o::kTargetTorque);
  if (torque.refusal) return std::move(*torque.refusal);
  // Ended before the torque is written below, so that no later step can replace the stop's torque.
  model.axes.Features(payload->axis)->torqueSequence.running = false;
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (payload->option == 0) {
    // An axis that has already left torque control is not stopped, so a move begun since then in
    // another mode goes on.
    if (engine->OperationMode() == motion::kModeTorque) engine->Stop(motion::kStopSlowDown);
  } else {
    torque.objects->Set<std::int16_t>(torque.index, 0, payload->torque);
  }
  return Done();
}

// --- The drive's digital outputs (0x60FE sub-index 1).
CommandReply OutputBit(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<DriveOutputBitPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  DriveObject found = ReachedObject(model, payload->axis, o::kDigitalOutputs);
  if (found.refusal) return std::move(*found.refusal);
  // A bit number of 32 or more would make the shift below undefined, so it is refused for reads
  // and sets alike.
  if (payload->bit >= 32 || payload->subOp > kSubOpGet) return Refuse(result::kBadPayload);
  const std::uint32_t word = found.objects->Get<std::uint32_t>(found.index, 1).value_or(0);
  const std::uint32_t bit = 1u << payload->bit;
  if (payload->subOp == kSubOpGet) {
    payload->value = (word & bit) != 0 ? 1 : 0;
    return AnswerRecord(*payload);
  }
  // Reads the word, changes one bit and writes it back, leaving the other outputs alone: from 0x5,
  // setting bit 1 gives 0x7 and clearing bit 0 gives 0x4.
  found.objects->Set<std::uint32_t>(found.index, 1, payload->value != 0 ? word | bit : word & ~bit);
  return Done();
}

// Works on all 32 outputs at once. A set replaces the whole word, including bits switched earlier
// through OutputBit, so a caller who means to change a few should use that command instead.
CommandReply OutputWord(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<DriveOutputWordPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  DriveObject found = ReachedObject(model, payload->axis, o::kDigitalOutputs);
  if (found.refusal) return std::move(*found.refusal);
  if (payload->subOp == kSubOpGet) {
    payload->word = found.objects->Get<std::uint32_t>(found.index, 1).value_or(0);
    return AnswerRecord(*payload);
  }
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);
  found.objects->Set<std::uint32_t>(found.index, 1, payload->word);
  return Done();
}

}  // namespace

// Joins the codes to three kinds of handler: functions written out above, Feature for settings
// kept in the axis's features, and AxisSetting for those kept by the axis engine.
void RegisterDriveFeatureCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kSetProbeFunction, &ProbeFunction);
  RegisterModelWork(commands, engineOf, command::kGetProbeFunction, &ProbeFunction);
  // The final `true` sends a set on to the drive. The value and the enable need it, as both change
  // the torque limit in force; without it the drive would keep its old limit until some later set.
  RegisterModelWork(commands, engineOf, command::kAutoTorqueValue,
                    &Feature<AutoTorqueValuePayload, &GetTorqueValue, &SetTorqueValue, true>);
  RegisterModelWork(commands, engineOf, command::kAutoTorqueLimit,
                    &Feature<AutoTorqueLimitPayload, &GetTorqueLimit, &SetTorqueLimit>);
  RegisterModelWork(commands, engineOf, command::kAutoTorqueEnable,
                    &Feature<AutoTorqueEnablePayload, &GetTorqueEnable, &SetTorqueEnable, true>);
  RegisterModelWork(commands, engineOf, command::kAutoTorqueValueMode, &TorqueValueMode);
  RegisterModelWork(commands, engineOf, command::kAutoTorqueEntry, &TorqueEntry);
  // AxisSetting takes the setter before the getter, the reverse of Feature's order.
  RegisterModelWork(commands, engineOf, command::kRingEnable,
                    &AxisSetting<AxisByteSettingPayload, &SetRingEnable, &GetRingEnable>);
  RegisterModelWork(commands, engineOf, command::kRingRange,
                    &AxisSetting<RingRangePayload, &SetRingRange, &GetRingRange>);
  RegisterModelWork(commands, engineOf, command::kRingDirection,
                    &AxisSetting<AxisByteSettingPayload, &SetRingDirection, &GetRingDirection>);
  RegisterModelWork(commands, engineOf, command::kVibrationEnable,
                    &AxisSetting<AxisByteSettingPayload, &SetVibrationEnable, &GetVibrationEnable>);
  RegisterModelWork(commands, engineOf, command::kVibrationParameters,
                    &AxisSetting<VibrationPayload, &SetVibration, &GetVibration>);
  RegisterModelWork(commands, engineOf, command::kMaxTorqueOfVelocity, &MaxTorque);
  RegisterModelWork(commands, engineOf, command::kMaxSpeedOfTorque, &MaxSpeed);
  RegisterModelWork(commands, engineOf, command::kMaxProfileSpeedOfTorque, &MaxProfileSpeed);
  RegisterModelWork(commands, engineOf, command::kStartTorqueSequence, &StartTorqueSequence);
  RegisterModelWork(commands, engineOf, command::kStopTorqueSequence, &StopTorqueSequence);
  RegisterModelWork(commands, engineOf, command::kDriveOutputBit, &OutputBit);
  RegisterModelWork(commands, engineOf, command::kDriveOutputWord, &OutputWord);
}

}  // namespace sim
