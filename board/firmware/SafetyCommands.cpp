/*
 * Serves the commands that set up and read back the emergency stop, the collision pairs and the
 * master-slave couplings of a network's axes. A handler takes its record from the payload, finds
 * the object under model.axes, then either answers with the present settings or checks the new
 * ones and stores them. The handlers keep no state of their own. A malformed record or value is
 * refused with kBadPayload, a missing axis or pair with kBadIndex, and the pair and coupling
 * settings are checked in full before the first field changes.
 */
#include "firmware/SafetyCommands.h"

#include <array>
#include <cmath>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/InputPoint.h"

namespace sim {

namespace {

using motion::EmergencyInput;
using motion::EmergencyStop;

// The handlers test for kSubOpGet and treat what is left as a set, so other operation bytes must
// be turned away first.
bool IsOperation(std::uint8_t operation) { return operation == kSubOpSet || operation == kSubOpGet; }

// --- Emergency inputs.
CommandReply SingleInput(NetworkModel& model, const FirmwareCommand& command) {
  // Works on the same input list as InputList, but through a record with room for one input: a set
  // hands over a list of one, a get answers the first entry.
  auto payload = RecordIn<EmergencyInputPayload>(command.payload);
  if (!payload || !IsOperation(payload->operation)) return Refuse(result::kBadPayload);
  EmergencyStop& emergency = model.axes.Emergency();
  if (payload->operation == kSubOpGet) {
    const auto inputs = emergency.Inputs();
    // With no input set, a default entry is answered, because front() on an empty list is
    // undefined.
    const EmergencyInput first = inputs.empty() ? EmergencyInput{} : inputs.front();
    payload->invert = first.invert;
    payload->logBitAddr = first.logBitAddr;
    payload->filterCount = emergency.FilterCount();
    return AnswerRecord(*payload);
  }
  const EmergencyInput input{payload->logBitAddr, payload->invert};
  // The point is tested first, so an unreadable one never reaches SetInputs.
  if (!IsReadablePoint(input.logBitAddr) || !emergency.SetInputs(std::span(&input, 1), payload->filterCount)) {
    return Refuse(result::kBadPayload);
  }
  return Done();
}

CommandReply InputList(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<EmergencyListPayload>(command.payload);
  if (!payload || !IsOperation(payload->operation)) return Refuse(result::kBadPayload);
  EmergencyStop& emergency = model.axes.Emergency();
  if (payload->operation == kSubOpGet) {
    const auto inputs = emergency.Inputs();
    payload->filterCount = emergency.FilterCount();
    payload->count = static_cast<std::uint32_t>(inputs.size());
    // Runs over the full table, not just the inputs in use: with two inputs set, the entries from
    // the third on are cleared and do not echo what the caller sent.
    for (std::size_t i = 0; i < EmergencyStop::kMaxInputs; ++i) {
      payload->entries[i] = i < inputs.size() ? EmergencyListEntry{inputs[i].logBitAddr, inputs[i].invert, {}}
                                              : EmergencyListEntry{};
    }
    return AnswerRecord(*payload);
  }
  // The count comes from the caller and bounds the loop below, so it must be checked before it
  // indexes the two arrays.
  if (payload->count > EmergencyStop::kMaxInputs) return Refuse(result::kBadPayload);
  // The list is gathered here first, so an unreadable point in the third entry refuses the whole
  // list and the inputs in force stay. Entries beyond the count are not looked at; a count of 0
  // passes on an empty list.
  std::array<EmergencyInput, EmergencyStop::kMaxInputs> inputs{};
  for (std::uint32_t i = 0; i < payload->count; ++i) {
    inputs[i] = {payload->entries[i].logBitAddr, payload->entries[i].invert};
    if (!IsReadablePoint(inputs[i].logBitAddr)) return Refuse(result::kBadPayload);
  }
  if (!emergency.SetInputs(std::span(inputs.data(), payload->count), payload->filterCount)) {
    return Refuse(result::kBadPayload);
  }
  return Done();
}

CommandReply InputCount(NetworkModel& model, const FirmwareCommand&) {
  // This reply is a single byte, unlike the 32-bit count in the list record.
  return AnswerRecord(static_cast<std::uint8_t>(model.axes.Emergency().Inputs().size()));
}

// A byte setting with an operation byte: `Get` reads it, `Set` stores it
// (false: refused).
template <std::uint8_t (*Get)(const EmergencyStop&), bool (*Set)(EmergencyStop&, std::uint8_t)>
CommandReply ByteSetting(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<OperationBytePayload>(command.payload);
  if (!payload || !IsOperation(payload->operation)) return Refuse(result::kBadPayload);
  EmergencyStop& emergency = model.axes.Emergency();
  if (payload->operation == kSubOpGet) {
    payload->value = Get(emergency);
    return AnswerRecord(*payload);
  }
  // Whether a value is acceptable is left to the setter, so the range of a stop mode is decided in
  // EmergencyStop and not here.
  return Set(emergency, payload->value) ? Done() : Refuse(result::kBadPayload);
}
// ByteSetting takes free functions as template arguments; these small adapters give the members of
// EmergencyStop that shape.
std::uint8_t GetHardwareMode(const EmergencyStop& e) { return e.HardwareStopMode(); }
bool SetHardwareMode(EmergencyStop& e, std::uint8_t mode) { return e.SetHardwareStopMode(mode); }
std::uint8_t GetHardwareEnable(const EmergencyStop& e) { return e.HardwareEnabled() ? 1 : 0; }
// A non-zero byte enables, and the getter answers 0 or 1: after a 5 was sent, the 5 itself is not
// what comes back.
bool SetHardwareEnable(EmergencyStop& e, std::uint8_t enable) {
  e.SetHardwareEnable(enable != 0);
  return true;
}
std::uint8_t GetSoftwareMode(const EmergencyStop& e) { return e.SoftwareStopMode(); }
bool SetSoftwareMode(EmergencyStop& e, std::uint8_t mode) { return e.SetSoftwareStopMode(mode); }

CommandReply SoftwareState(NetworkModel& model, const FirmwareCommand& command) {
  // The payload is the bare state byte with no operation byte, so this command can set the state
  // but not read it.
  auto state = RecordIn<std::uint8_t>(command.payload);
  if (!state) return Refuse(result::kBadPayload);
  model.axes.Emergency().SetSoftwareState(*state != 0);
  return Done();
}

// --- Collision pairs.
CommandReply CollisionPair(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<CollisionPairPayload>(command.payload);
  if (!payload || !IsOperation(payload->operation)) return Refuse(result::kBadPayload);
  motion::CollisionPair* pair = model.axes.Collisions().Pair(payload->pair);
  if (pair == nullptr) return Refuse(result::kBadIndex);
  // Reading comes before the axis checks, so a pair can be read back even if the axes it holds are
  // not served.
  if (payload->operation == kSubOpGet) {
    payload->masterAxis = pair->masterAxis;
    payload->slaveAxis = pair->slaveAxis;
    payload->subOrAdd = pair->subOrAdd;
    payload->lessOrGreater = pair->lessOrGreater;
    payload->limit = pair->limit;
    return AnswerRecord(*payload);
  }
  if (model.axes.Motion(payload->masterAxis) == nullptr || model.axes.Motion(payload->slaveAxis) == nullptr) {
    return Refuse(result::kBadIndex);
  }
  // Both selectors must be 0 or 1 and the axes must differ. The limit may have either sign but
  // must be finite: comparisons of order with a NaN are false whatever the positions are.
  if (payload->masterAxis == payload->slaveAxis || payload->subOrAdd > 1 || payload->lessOrGreater > 1 ||
      !std::isfinite(payload->limit)) {
    return Refuse(result::kBadPayload);
  }
  // Assigned field by field, so the enable flag and the stop modes held in the same pair keep
  // their values. Setting a pair up does not switch it on or off.
  pair->masterAxis = payload->masterAxis;
  pair->slaveAxis = payload->slaveAxis;
  pair->subOrAdd = payload->subOrAdd;
  pair->lessOrGreater = payload->lessOrGreater;
  pair->limit = payload->limit;
  return Done();
}

// Switches the pair without touching its axes or limit, which CollisionPair sets.
CommandReply CollisionEnable(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<CollisionEnablePayload>(command.payload);
  if (!payload || !IsOperation(payload->operation)) return Refuse(result::kBadPayload);
  motion::CollisionPair* pair = model.axes.Collisions().Pair(payload->pair);
  if (pair == nullptr) return Refuse(result::kBadIndex);
  if (payload->operation == kSubOpGet) {
    payload->enable = pair->enabled ? 1 : 0;
    return AnswerRecord(*payload);
  }
  pair->enabled = payload->enable != 0;
  return Done();
}

CommandReply CollisionStopModes(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<CollisionStopPayload>(command.payload);
  if (!payload || !IsOperation(payload->operation)) return Refuse(result::kBadPayload);
  motion::CollisionPair* pair = model.axes.Collisions().Pair(payload->pair);
  if (pair == nullptr) return Refuse(result::kBadIndex);
  if (payload->operation == kSubOpGet) {
    payload->decelerateMaster = pair->decelerateMaster ? 1 : 0;
    payload->decelerateSlave = pair->decelerateSlave ? 1 : 0;
    return AnswerRecord(*payload);
  }
  // One set writes both flags, so a caller who wants to change one must send the other's present
  // value along. Non-zero bytes read back as 1.
  pair->decelerateMaster = payload->decelerateMaster != 0;
  pair->decelerateSlave = payload->decelerateSlave != 0;
  return Done();
}

// --- Master-slave coupling.
motion::Coupling* CouplingOf(NetworkModel& model, std::int32_t slave) {
  // Asks for the axis first, so the couplings are not queried for an axis that is not served. A
  // non-null result therefore also tells the caller that Motion(slave) is not null.
  return model.axes.Motion(slave) != nullptr ? model.axes.Couplings().Of(slave) : nullptr;
}

CommandReply CouplingSetup(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<CouplingPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  motion::Coupling* coupling = CouplingOf(model, payload->slave);
  if (coupling == nullptr) return Refuse(result::kBadIndex);
  // The record has no operation byte. This handler is registered for the set and the get code, and
  // the code itself tells them apart.
  if (command.Code() == command::kCouplingGet) {
    payload->master = coupling->master;
    payload->ratio = coupling->ratio;
    return AnswerRecord(*payload);
  }
  // Checked after the get branch, so a coupling can be read whatever master it holds.
  if (model.axes.Motion(payload->master) == nullptr) return Refuse(result::kBadIndex);
  // An axis cannot follow itself, and a ratio of 0 is refused. Negative ratios pass: -1 is stored.
  if (payload->master == payload->slave || !std::isfinite(payload->ratio) || payload->ratio == 0.0f) {
    return Refuse(result::kBadPayload);
  }
  // The master and the ratio may not change under a slave that is following; it has to be stopped
  // first. The pointer needs no test here because CouplingOf has already found this axis.
  if (model.axes.Motion(payload->slave)->Following()) return Refuse(result::kAxisBusy);
  coupling->master = payload->master;
  coupling->ratio = payload->ratio;
  return Done();
}

CommandReply CouplingStart(NetworkModel& model, const FirmwareCommand& command) {
  auto slave = RecordIn<std::int32_t>(command.payload);
  if (!slave) return Refuse(result::kBadPayload);
  if (CouplingOf(model, *slave) == nullptr) return Refuse(result::kBadIndex);
  // ResultOf turns the outcome of Start into a result code, where 0 means the coupling was
  // started; other codes go back to the caller as the reason.
  const std::int32_t refused = ResultOf(model.axes.Couplings().Start(model.axes, *slave));
  return refused == 0 ? Done() : Refuse(refused);
}

CommandReply CouplingStop(NetworkModel& model, const FirmwareCommand& command) {
  auto slave = RecordIn<std::int32_t>(command.payload);
  if (!slave) return Refuse(result::kBadPayload);
  if (CouplingOf(model, *slave) == nullptr) return Refuse(result::kBadIndex);
  // Answers done for an axis that is served whether or not it was following, so a repeated stop is
  // not refused.
  model.axes.Couplings().Stop(model.axes, *slave);
  return Done();
}

CommandReply CouplingSynchronise(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<CouplingSyncPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  if (CouplingOf(model, payload->slave) == nullptr) return Refuse(result::kBadIndex);
  if (!std::isfinite(payload->offset)) return Refuse(result::kBadPayload);
  // A false result is reported as kNotFollowing, so the slave has to be coupled by CouplingStart
  // before it can be synchronised.
  return model.axes.Couplings().Synchronise(model.axes, payload->slave, payload->offset) ? Done()
                                                                                        : Refuse(result::kNotFollowing);
}

CommandReply TorqueFollow(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<TorqueFollowPayload>(command.payload);
  if (!payload || !IsOperation(payload->operation)) return Refuse(result::kBadPayload);
  motion::Coupling* coupling = CouplingOf(model, payload->slave);
  if (coupling == nullptr) return Refuse(result::kBadIndex);
  if (payload->operation == kSubOpGet) {
    payload->mode = coupling->torqueMode;
    payload->value = coupling->torqueValue;
    return AnswerRecord(*payload);
  }
  // Kept in the same coupling as the master and the ratio, but with no kAxisBusy refusal: the
  // torque mode and value can be changed while the slave follows.
  coupling->torqueMode = payload->mode;
  coupling->torqueValue = payload->value;
  return Done();
}

}  // namespace

// Ties the codes to the handlers above; the work itself runs later on the network's model.
void RegisterSafetyCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kEmergencyInput, &SingleInput);
  RegisterModelWork(commands, engineOf, command::kEmergencyInputList, &InputList);
  RegisterModelWork(commands, engineOf, command::kEmergencyInputCount, &InputCount);
  // The getter and the setter must belong to the same setting. The three byte settings share their
  // function types, so a mixed pair would compile and read back something other than what was set.
  RegisterModelWork(commands, engineOf, command::kHardwareStopMode, &ByteSetting<&GetHardwareMode, &SetHardwareMode>);
  RegisterModelWork(commands, engineOf, command::kHardwareEnable,
                    &ByteSetting<&GetHardwareEnable, &SetHardwareEnable>);
  RegisterModelWork(commands, engineOf, command::kSoftwareStopMode, &ByteSetting<&GetSoftwareMode, &SetSoftwareMode>);
  RegisterModelWork(commands, engineOf, command::kSoftwareEmergency, &SoftwareState);
  RegisterModelWork(commands, engineOf, command::kCollisionPair, &CollisionPair);
  RegisterModelWork(commands, engineOf, command::kCollisionEnable, &CollisionEnable);
  RegisterModelWork(commands, engineOf, command::kCollisionStopModes, &CollisionStopModes);
  // The set and the get code share one handler, which looks at the code. A further code registered
  // to it would be taken as a set.
  RegisterModelWork(commands, engineOf, command::kCouplingSet, &CouplingSetup);
  RegisterModelWork(commands, engineOf, command::kCouplingGet, &CouplingSetup);
  RegisterModelWork(commands, engineOf, command::kCouplingStart, &CouplingStart);
  RegisterModelWork(commands, engineOf, command::kCouplingStop, &CouplingStop);
  RegisterModelWork(commands, engineOf, command::kCouplingSynchronise, &CouplingSynchronise);
  RegisterModelWork(commands, engineOf, command::kTorqueFollowMode, &TorqueFollow);
}

}  // namespace sim
