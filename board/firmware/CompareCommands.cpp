// The position compare commands: they set and read what each served axis
// keeps on the board; the cycle acts on it (see DriveAxes::RunCompares).

#include "firmware/CompareCommands.h"

#include <cmath>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"

namespace sim {

namespace {

using motion::CompareOutput;
using motion::PositionCompare;

// A command whose record names a served axis: `work(compare, record)`.
template <class Payload, class Work>
CommandReply OnCompare(NetworkModel& model, const FirmwareCommand& command, Work work) {
  // The record is copied out of the payload, and `work` gets the copy by reference. A get handler
  // overwrites only the fields it answers and sends the same record back, so axis, sub-operation
  // and index return as they came. Bytes beyond the record are ignored.
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  // The axis is looked up before `work` sees the sub-operation, so an unserved axis is refused
  // with kBadIndex even when the sub-operation is unknown too.
  PositionCompare* compare = model.axes.Compare(static_cast<int>(payload->axis));
  if (compare == nullptr) return Refuse(result::kBadIndex);
  return work(*compare, *payload);
}

// Picks the output at compile time, which lets one handler body serve both command ranges: false
// for 900-906, true for 920-928. The result is a reference into the axis's own compare, so what a
// handler sets stays there after the command.
template <bool Continuous>
CompareOutput& OutputOf(PositionCompare& compare) {
  return Continuous ? compare.Continuous() : compare.OneShot();
}

// Any nonzero value switches the output on, while a get answers exactly 0 or 1; a value set as 5
// therefore reads back as 1.
template <bool Continuous>
CommandReply Enable(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpBytePayload>(model, command, [](PositionCompare& compare, CmpBytePayload& payload) {
    CompareOutput& output = OutputOf<Continuous>(compare);
    if (payload.subOp == kSubOpGet) {
      payload.value = output.Enabled() ? 1 : 0;
      return AnswerRecord(payload);
    }
    // The get case has already returned, so this refuses everything but a set before the output is
    // changed.
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    output.SetEnabled(payload.value != 0);
    return Done();
  });
}

// Takes the same record as Enable but works on the output's state: a get reads On() and a set goes
// through Force(), leaving SetEnabled() uncalled.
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
      // The fields are filled one by one into the request's record, so the reserved bytes go back
      // as the caller sent them.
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

// There is no sub-operation here, as the result can only be read. The request must still be a
// whole 16-byte record although only its axis is used, since OnCompare refuses a shorter one;
// count and last position are overwritten for the answer.
template <bool Continuous>
CommandReply Result(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpResultPayload>(model, command, [](PositionCompare& compare, CmpResultPayload& payload) {
    const CompareOutput& output = OutputOf<Continuous>(compare);
    payload.count = output.Count();
    payload.lastPosition = output.LastPosition();
    return AnswerRecord(payload);
  });
}

// Resets the result of one output only; the other output of the same axis keeps its own.
template <bool Continuous>
CommandReply Clear(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpAxisPayload>(model, command, [](PositionCompare& compare, CmpAxisPayload&) {
    OutputOf<Continuous>(compare).ClearResult();
    return Done();
  });
}

// The manual commands carry nothing but the axis byte, so one byte of payload is enough and an
// empty payload is refused.
struct AxisByte {
  std::uint8_t axis;
};

template <bool Continuous>
CommandReply Manual(NetworkModel& model, const FirmwareCommand& command) {
  // The cycle period belongs to the axes as a whole and cannot be reached from the compare that
  // the lambda gets, so it is read first and captured by value.
  const double period = model.axes.CyclePeriod();
  return OnCompare<AxisByte>(model, command, [period](PositionCompare& compare, AxisByte&) {
    CompareOutput& output = OutputOf<Continuous>(compare);
    // The pulse length comes from the output's channel settings, not from the command. PulseCycles
    // turns the on time into cycles of this board's period, so the channel has to be set
    // beforehand for the pulse to have the wanted length.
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
    // The order of the tests matters: SetCondition runs only when the sub-operation is a set, so
    // an unknown one changes nothing. Both failures answer kBadPayload.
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
    // As with the condition, the size is tried only on a set, and a size the table refuses counts
    // as a bad value, not as a bad index.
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
    // The sub-operation is tested apart from the setter because the two failures answer
    // differently: kBadPayload for an unknown sub-operation, kBadIndex for an index the compare
    // refuses.
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    if (!compare.SetActiveIndex(payload.value)) return Refuse(result::kBadIndex);
    return Done();
  });
}

CommandReply Entry(NetworkModel& model, const FirmwareCommand& command) {
  return OnCompare<CmpEntryPayload>(model, command, [](PositionCompare& compare, CmpEntryPayload& payload) {
    // Looking the entry up first checks the index for get and set alike. A SetEntry that fails
    // further down is therefore answered as a bad value.
    const std::optional<motion::CompareCondition> entry = compare.Entry(payload.index);
    if (!entry) return Refuse(result::kBadIndex);
    if (payload.subOp == kSubOpGet) {
      payload.counter = entry->counter;
      payload.method = entry->method;
      payload.position = entry->position;
      return AnswerRecord(payload);
    }
    // The record holds counter and method in 16 bits, the entry in 8. Without this test the casts
    // below would drop the high byte, and a counter of 0x0101 would be stored as 1.
    const bool fits = payload.counter <= 0xFF && payload.method <= 0xFF;
    if (payload.subOp != kSubOpSet || !fits ||
        !compare.SetEntry(payload.index, {static_cast<std::uint8_t>(payload.counter),
                                          static_cast<std::uint8_t>(payload.method), payload.position})) {
      return Refuse(result::kBadPayload);
    }
    return Done();
  });
}

}  // namespace

// The shared templates are registered once per output. Condition belongs to the one-shot range
// alone, and TableSize, Entry and ActiveIndex to the continuous range alone, so these four need no
// template argument.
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

}  // namespace sim
