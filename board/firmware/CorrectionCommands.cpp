// The position-correction commands: they fill, read, switch and clear the
// tables each served axis keeps on the board; the axes' drive targets
// follow them from the next cycle on.

#include "firmware/CorrectionCommands.h"

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"

namespace sim {

namespace {

using motion::PositionCorrection;

// A command whose record names a served axis: `work(correction, record)`.
template <class Payload, class Work>
CommandReply OnAxis(NetworkModel& model, const FirmwareCommand& command, Work work) {
  // The handlers work on a copy of the record and answer a get with it, so the fields they do not
  // fill return as sent. The size needed is that of the handler's own record type.
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  // The axis field is 8, 16 or 32 bits wide depending on the record, so it is brought to int here.
  // A null result marks an axis without a correction and is refused before any sub-operation is
  // looked at.
  PositionCorrection* correction = model.axes.Correction(static_cast<int>(payload->axis));
  if (correction == nullptr) return Refuse(result::kBadIndex);
  return work(*correction, *payload);
}

CommandReply RowCount(NetworkModel& model, const FirmwareCommand& command) {
  return OnAxis<CorrectionSizePayload>(model, command, [](PositionCorrection& table, CorrectionSizePayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.rows = static_cast<std::uint16_t>(table.RowCount());
      return AnswerRecord(payload);
    }
    // SetRowCount is reached only on a set, so an unknown sub-operation leaves the table alone. A
    // count the table refuses is answered as a bad value.
    if (payload.subOp != kSubOpSet || !table.SetRowCount(payload.rows)) return Refuse(result::kBadPayload);
    return Done();
  });
}

CommandReply Row(NetworkModel& model, const FirmwareCommand& command) {
  return OnAxis<CorrectionRowPayload>(model, command, [](PositionCorrection& table, CorrectionRowPayload& payload) {
    // Tested for get and set alike, against the current row count: with 10 rows, row 9 is the last
    // one accepted. The row count must therefore be set before the rows are filled.
    if (payload.row >= table.RowCount()) return Refuse(result::kBadIndex);
    if (payload.subOp == kSubOpGet) {
      // The result of Row() is dereferenced without a test of its own; it relies on the bound
      // check above, which must stay in front of it.
      const motion::CorrectionRow row = *table.Row(payload.row);
      payload.referencePosition = row.referencePosition;
      payload.motorPosition = row.motorPosition;
      return AnswerRecord(payload);
    }
    // The row number is known to be good here, so a refusal by SetRow concerns the positions and
    // is answered with kBadPayload.
    if (payload.subOp != kSubOpSet || !table.SetRow(payload.row, {payload.referencePosition, payload.motorPosition})) {
      return Refuse(result::kBadPayload);
    }
    return Done();
  });
}

// One body for two switches of the same axis: false works on the row table, true on the grid. Each
// has its own flag, so switching one makes no call that changes the other.
template <bool Grid>
CommandReply Enable(NetworkModel& model, const FirmwareCommand& command) {
  return OnAxis<CorrectionEnablePayload>(model, command, [](PositionCorrection& table, CorrectionEnablePayload& payload) {
    if (payload.subOp == kSubOpGet) {
      payload.enable = (Grid ? table.GridEnabled() : table.Enabled()) ? 1 : 0;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet) return Refuse(result::kBadPayload);
    if (Grid) {
      table.SetGridEnabled(payload.enable != 0);
    } else {
      table.SetEnabled(payload.enable != 0);
    }
    return Done();
  });
}

// The two clearing commands carry only an axis, but in different widths: 2 bytes are enough for
// Clear, while ResetGrid refuses anything shorter than 4.
struct AxisWord {
  std::uint16_t axis;
};
struct AxisLong {
  std::int32_t axis;
};

// Works on the rows alone; the grid has its own command, ResetGrid.
CommandReply Clear(NetworkModel& model, const FirmwareCommand& command) {
  return OnAxis<AxisWord>(model, command, [](PositionCorrection& table, AxisWord&) {
    table.ClearRows();
    return Done();
  });
}

CommandReply ResetGrid(NetworkModel& model, const FirmwareCommand& command) {
  return OnAxis<AxisLong>(model, command, [](PositionCorrection& table, AxisLong&) {
    table.ResetGrid();
    return Done();
  });
}

CommandReply Header(NetworkModel& model, const FirmwareCommand& command) {
  return OnAxis<GridHeaderPayload>(model, command, [](PositionCorrection& table, GridHeaderPayload& payload) {
    if (payload.subOp == kSubOpGet) {
      const motion::CorrectionGrid& grid = table.Grid();
      payload.targetStart = grid.targetStart;
      payload.targetStep = grid.targetStep;
      payload.targetCount = grid.targetCount;
      payload.referenceAxis = grid.referenceAxis;
      payload.referenceStart = grid.referenceStart;
      payload.referenceStep = grid.referenceStep;
      payload.referenceCount = grid.referenceCount;
      return AnswerRecord(payload);
    }
    // The values are listed by position, so their order must follow the members of CorrectionGrid.
    // The local grid is built before the sub-operation is checked, which changes nothing on the
    // axis until SetGrid takes it.
    const motion::CorrectionGrid grid{payload.targetStart,    payload.targetStep,    payload.targetCount,
                                      payload.referenceAxis,  payload.referenceStart, payload.referenceStep,
                                      payload.referenceCount};
    // The grid's description is handed over as a whole, so a set must send all its fields, not
    // only those that change.
    if (payload.subOp != kSubOpSet || !table.SetGrid(grid)) return Refuse(result::kBadPayload);
    return Done();
  });
}

CommandReply Value(NetworkModel& model, const FirmwareCommand& command) {
  return OnAxis<GridValuePayload>(model, command, [](PositionCorrection& table, GridValuePayload& payload) {
    // The cell is read even for a set, because an empty result is how a row or column outside the
    // grid shows up. That gives kBadIndex for both sub-operations and leaves kBadPayload for a
    // value that SetGridValue refuses.
    const std::optional<float> value = table.GridValue(payload.row, payload.column);
    if (!value) return Refuse(result::kBadIndex);
    if (payload.subOp == kSubOpGet) {
      payload.value = *value;
      return AnswerRecord(payload);
    }
    if (payload.subOp != kSubOpSet || !table.SetGridValue(payload.row, payload.column, payload.value)) {
      return Refuse(result::kBadPayload);
    }
    return Done();
  });
}

}  // namespace

// Enable is registered twice, once for the row table and once for the grid; swapping the template
// arguments would compile and switch the wrong one.
void RegisterCorrectionCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kCorrectionRowCount, &RowCount);
  RegisterModelWork(commands, engineOf, command::kCorrectionRow, &Row);
  RegisterModelWork(commands, engineOf, command::kCorrectionEnable, &Enable<false>);
  RegisterModelWork(commands, engineOf, command::kCorrectionClear, &Clear);
  RegisterModelWork(commands, engineOf, command::kGridReset, &ResetGrid);
  RegisterModelWork(commands, engineOf, command::kGridHeader, &Header);
  RegisterModelWork(commands, engineOf, command::kGridValue, &Value);
  RegisterModelWork(commands, engineOf, command::kGridEnable, &Enable<true>);
}

}  // namespace sim
