// The position compare and sensor slow-down commands: they set and read
// what each served axis keeps on the board; the cycle acts on it (see
// DriveAxes::RunCompares and DriveAxes::Supervise).

#include "firmware/CompareCommands.h"

#include <cmath>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"

namespace sim {

namespace {

using motion::CompareOutput;
using motion::PositionCompare;
using motion::SensorSlowDown;

// A command whose record names a served axis: `work(compare, record)`.
template <class Payload, class Work>
CommandReply OnCompare(NetworkModel& model, const FirmwareCommand& command, Work work) {
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  PositionCompare* compare = model.axes.Compare(static_cast<int>(payload->axis));
  if (compare == nullptr) return Refuse(result::kBadIndex);
  return work(*compare, *payload);
}

template <class Payload, class Work>
CommandReply OnSlowDown(NetworkModel& model, const FirmwareCommand& command, Work work) {
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  SensorSlowDown* slowDown = model.axes.SlowDown(static_cast<int>(payload->axis));
  if (slowDown == nullptr) return Refuse(result::kBadIndex);
  return work(*slowDown, *payload);
}

template <bool Continuous>
CompareOutput& OutputOf(PositionCompare& compare) {
  return Continuous ? compare.Continuous() : compare.OneShot();
}

template <bool Continuous>
CommandReply Enable(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpBytePayload>(model, command, [](PositionCompare& compare, CmpBytePayload& payload) {
    CompareOutput& output = OutputOf<Continuous>(compare);
    if (payload.subOp == kSubOpGet) {
      payload.value = output.Enabled() ? 1 : 0;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    output.SetEnabled(payload.value != 0);
    return Done();
  });
}

template <bool Continuous>
CommandReply OutputState(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpBytePayload>(model, command, [](PositionCompare& compare, CmpBytePayload& payload) {
    CompareOutput& output = OutputOf<Continuous>(compare);
    if (payload.subOp == kSubOpGet) {
      payload.value = output.On() ? 1 : 0;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    output.Force(payload.value != 0);
    return Done();
  });
}

template <bool Continuous>
CommandReply Channel(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpChannelPayload>(model, command, [](PositionCompare& compare, CmpChannelPayload& payload) {
    CompareOutput& output = OutputOf<Continuous>(compare);
    if (payload.subOp == kSubOpGet) {
      payload.logBitAddr = output.Channel().logBitAddr;
      payload.logic = output.Channel().logic;
      payload.onTime = output.Channel().onTime;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    output.SetChannel({payload.logBitAddr, payload.logic, payload.onTime});
    return Done();
  });
}

template <bool Continuous>
CommandReply Result(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpResultPayload>(model, command, [](PositionCompare& compare, CmpResultPayload& payload) {
    const CompareOutput& output = OutputOf<Continuous>(compare);
    payload.count = output.Count();
    payload.lastPosition = output.LastPosition();
    return AnswerRecord(payload);
  });
}

template <bool Continuous>
CommandReply Clear(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpAxisPayload>(model, command, [](PositionCompare& compare, CmpAxisPayload&) {
    OutputOf<Continuous>(compare).ClearResult();
    return Done();
  });
}

struct AxisByte {
  std::uint8_t axis;
};

template <bool Continuous>
CommandReply Manual(NetworkModel& model, const FirmwareCommand& command) {
  const double period = model.axes.CyclePeriod();
  return OnCompare<AxisByte>(model, command, [period](PositionCompare& compare, AxisByte&) {
    CompareOutput& output = OutputOf<Continuous>(compare);
    output.Pulse(motion::PulseCycles(output.Channel().onTime, period));
    return Done();
  });
}

CommandReply Condition(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpConditionPayload>(model, command, [](PositionCompare& compare, CmpConditionPayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.counter = compare.Condition().counter;
      payload.method = compare.Condition().method;
      payload.position = compare.Condition().position;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet || !compare.SetCondition({payload.counter, payload.method, payload.position})) {
      return Refuse(result::kBadPayload);
    }
    return Done();
  });
}

CommandReply TableSize(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpTableIntPayload>(model, command, [](PositionCompare& compare, CmpTableIntPayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.value = compare.TableSize();
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet || !compare.SetTableSize(payload.value)) return Refuse(result::kBadPayload);
    return Done();
  });
}

CommandReply ActiveIndex(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpTableIntPayload>(model, command, [](PositionCompare& compare, CmpTableIntPayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.value = compare.ActiveIndex();
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    if (!compare.SetActiveIndex(payload.value)) return Refuse(result::kBadIndex);
    return Done();
  });
}

CommandReply Entry(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpEntryPayload>(model, command, [](PositionCompare& compare, CmpEntryPayload& payload) {
    const std::optional<motion::CompareCondition> entry = compare.Entry(payload.index);
    if (!entry) return Refuse(result::kBadIndex);
    if (payload.subOp == kSubOpGet) {
      payload.counter = entry->counter;
      payload.method = entry->method;
      payload.position = entry->position;
      return AnswerRecord(payload);
    }
    const bool fits = payload.counter <= 0xFF && payload.method <= 0xFF;
    if (payload.subOp != kSubOpSet || !fits ||
        !compare.SetEntry(payload.index, {static_cast<std::uint8_t>(payload.counter),
                                          static_cast<std::uint8_t>(payload.method), payload.position})) {
      return Refuse(result::kBadPayload);
    }
    return Done();
  });
}

// ---- Sensor slow-down.

CommandReply SlowDownInput(NetworkModel& model, const FirmwareCommand& command) {
  return OnSlowDown<SlowDownInputPayload>(model, command, [](SensorSlowDown& slowDown, SlowDownInputPayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.logBitAddr = slowDown.Settings().logBitAddr;
      payload.invert = slowDown.Settings().invert;
      payload.filterCount = slowDown.Settings().filterCount;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet || payload.filterCount < 0) return Refuse(result::kBadPayload);
    slowDown.SetInput(payload.logBitAddr, payload.invert, payload.filterCount);
    return Done();
  });
}

CommandReply SlowDownSpeed(NetworkModel& model, const FirmwareCommand& command) {
  return OnSlowDown<SlowDownDoublePayload>(model, command, [](SensorSlowDown& slowDown, SlowDownDoublePayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.value = slowDown.Settings().speed;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet || !std::isfinite(payload.value) || !(payload.value > 0.0)) {
      return Refuse(result::kBadPayload);
    }
    slowDown.Settings().speed = payload.value;
    return Done();
  });
}

CommandReply SlowDownOffset(NetworkModel& model, const FirmwareCommand& command) {
  return OnSlowDown<SlowDownDoublePayload>(model, command, [](SensorSlowDown& slowDown, SlowDownDoublePayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.mode = slowDown.Settings().offsetMode;
      payload.value = slowDown.Settings().offset;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet || payload.mode >= SensorSlowDown::kOffsetModes || !std::isfinite(payload.value)) {
      return Refuse(result::kBadPayload);
    }
    slowDown.Settings().offsetMode = payload.mode;
    slowDown.Settings().offset = std::fabs(payload.value);
    return Done();
  });
}

template <std::uint8_t motion::SlowDownSettings::*Field>
CommandReply SlowDownByte(NetworkModel& model, const FirmwareCommand& command) {
  return OnSlowDown<SlowDownBytePayload>(model, command, [](SensorSlowDown& slowDown, SlowDownBytePayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.value = slowDown.Settings().*Field;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    slowDown.Settings().*Field = payload.value;
    return Done();
  });
}

CommandReply SlowDownEnable(NetworkModel& model, const FirmwareCommand& command) {
  return OnSlowDown<SlowDownBytePayload>(model, command, [](SensorSlowDown& slowDown, SlowDownBytePayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.value = slowDown.Settings().enabled ? 1 : 0;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    slowDown.Settings().enabled = payload.value != 0;
    if (!slowDown.Settings().enabled) slowDown.Cancel();
    return Done();
  });
}

struct AxisWord {
  std::uint16_t axis;
};

CommandReply SlowDownRestore(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<AxisWord>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  if (!model.axes.RestoreSpeed(payload->axis)) return Refuse(result::kBadIndex);
  return Done();
}

}  // namespace

void RegisterCompareCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kCmpOneEnable, &Enable<false>);
  RegisterModelWork(commands, engineOf, command::kCmpOneCondition, &Condition);
  RegisterModelWork(commands, engineOf, command::kCmpOneResult, &Result<false>);
  RegisterModelWork(commands, engineOf, command::kCmpOneClear, &Clear<false>);
  RegisterModelWork(commands, engineOf, command::kCmpOneChannel, &Channel<false>);
  RegisterModelWork(commands, engineOf, command::kCmpOneState, &OutputState<false>);
  RegisterModelWork(commands, engineOf, command::kCmpOneManual, &Manual<false>);
  RegisterModelWork(commands, engineOf, command::kCmpContEnable, &Enable<true>);
  RegisterModelWork(commands, engineOf, command::kCmpContTableSize, &TableSize);
  RegisterModelWork(commands, engineOf, command::kCmpContEntry, &Entry);
  RegisterModelWork(commands, engineOf, command::kCmpContActiveIndex, &ActiveIndex);
  RegisterModelWork(commands, engineOf, command::kCmpContResult, &Result<true>);
  RegisterModelWork(commands, engineOf, command::kCmpContClear, &Clear<true>);
  RegisterModelWork(commands, engineOf, command::kCmpContChannel, &Channel<true>);
  RegisterModelWork(commands, engineOf, command::kCmpContState, &OutputState<true>);
  RegisterModelWork(commands, engineOf, command::kCmpContManual, &Manual<true>);
}

void RegisterSlowDownCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kSlowDownInput, &SlowDownInput);
  RegisterModelWork(commands, engineOf, command::kSlowDownSpeed, &SlowDownSpeed);
  RegisterModelWork(commands, engineOf, command::kSlowDownOffset, &SlowDownOffset);
  RegisterModelWork(commands, engineOf, command::kSlowDownLatch, &SlowDownByte<&motion::SlowDownSettings::latchMode>);
  RegisterModelWork(commands, engineOf, command::kSlowDownEnable, &SlowDownEnable);
  RegisterModelWork(commands, engineOf, command::kSlowDownRestore, &SlowDownRestore);
}

}  // namespace sim
