// Point tables: begin, end, hold, batches of points and the status reads.

#include "firmware/PointTableCommands.h"

#include <cmath>
#include <optional>
#include <vector>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/DriveAxes.h"

namespace sim {

namespace {

using motion::PointTable;
using motion::Refusal;
using motion::TablePoint;

// Takes a 64-bit number so that signed and unsigned 32-bit payload fields both arrive unchanged: a
// negative one stays negative and a large unsigned one cannot wrap into range. After the check the
// cast to int loses nothing.
PointTable* TableNamed(NetworkModel& model, std::int64_t table) {
  if (table < 0 || table >= motion::PointTables::kTables) return nullptr;
  return model.axes.Tables().Table(static_cast<int>(table));
}

// Starts a table on the axes named by a 64-bit mask. All checks made here come before
// table->Begin, so a refusal by them leaves the table as it was.
CommandReply Begin(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<TableBeginPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  PointTable* table = TableNamed(model, payload->table);
  if (table == nullptr) return Refuse(result::kBadIndex);
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 3 give
  // bits 0, 1 and 32, which name axes 0, 1 and 32.
  const std::uint64_t mask = (std::uint64_t{payload->maskHigh} << 32) | payload->maskLow;
  for (int axis = 0; axis < DriveAxes::kMaxAxes; ++axis) {
    if ((mask >> axis & 1u) != 0 && model.axes.Motion(axis) == nullptr) return Refuse(result::kBadIndex);
  }
  // The table could never take its axes while the emergency holds them.
  if (model.axes.Emergency().StopMode()) return Refuse(result::kEmergencyActive);
  // The axes of the other tables are passed along so that the table can detect a conflict. Busy is
  // answered as such; every other refusal becomes a bad payload.
  const Refusal refusal = table->Begin(model.axes, mask, model.axes.Tables().AxesOfOthers(payload->table));
  if (refusal == Refusal::None) return Done();
  return Refuse(refusal == Refusal::Busy ? result::kAxisBusy : result::kBadPayload);
}

// Unlike a hold, this does not require the table to have begun.
CommandReply End(NetworkModel& model, const FirmwareCommand& command) {
  const auto index = RecordIn<std::int32_t>(command.payload);
  if (!index) return Refuse(result::kBadPayload);
  PointTable* table = TableNamed(model, *index);
  if (table == nullptr) return Refuse(result::kBadIndex);
  table->End(model.axes);
  return Done();
}

// Sets or releases the hold of a table that has begun; any non-zero value holds.
CommandReply Hold(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<TableHoldPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  PointTable* table = TableNamed(model, payload->table);
  if (table == nullptr) return Refuse(result::kBadIndex);
  if (!table->Active()) return Refuse(result::kPointTableNotBegun);
  table->SetHold(payload->hold != 0);
  return Done();
}

// The points of a batch for a table of `axes` axes; nothing when the batch
// is malformed.
std::optional<std::vector<TablePoint>> PointsOf(std::span<const std::uint8_t> payload, const PointBatchHeader& header,
                                               int axes) {
  // The header was already read from this payload, so the subtraction cannot go below zero.
  if (header.itemBytes != payload.size() - sizeof(PointBatchHeader)) return std::nullopt;
  std::vector<TablePoint> points;
  std::size_t offset = sizeof(PointBatchHeader);
  // Items vary in length: a 4-byte head, then 8 bytes per position. An item with 2 positions takes
  // 20 bytes, so the offset of the next one is known only after this one's count is read.
  for (int item = 0; item < header.items; ++item) {
    const auto head = RecordIn<std::uint32_t>(payload, offset);
    if (!head || (*head & point_item::kKindMask) != point_item::kKindTimed) return std::nullopt;
    TablePoint point;
    point.time = *head >> point_item::kTimeShift;
    point.relative = (*head & point_item::kRelative) != 0;
    point.count = static_cast<int>(*head >> point_item::kCountShift & point_item::kCountMask);
    // Checked before the loop that fills positions, so a count from the payload cannot exceed the
    // table's axes. A smaller count is accepted.
    if (point.count > axes) return std::nullopt;
    offset += sizeof(std::uint32_t);
    for (int k = 0; k < point.count; ++k) {
      const auto position = RecordIn<double>(payload, offset);
      if (!position || !std::isfinite(*position)) return std::nullopt;
      point.positions[static_cast<std::size_t>(k)] = *position;
      offset += sizeof(double);
    }
    points.push_back(point);
  }
  // Bytes left over after the last item mean that the item count and the size disagree.
  if (offset != payload.size()) return std::nullopt;
  return points;
}

// Appends a batch of points as a whole or not at all: the items are decoded into a separate list
// and compared with the free room before the table is touched. A refused batch can thus be sent
// again without duplicating points.
CommandReply Batch(NetworkModel& model, const FirmwareCommand& command) {
  const auto header = RecordIn<PointBatchHeader>(command.payload);
  if (!header) return Refuse(result::kBadPayload);
  PointTable* table = TableNamed(model, header->table);
  if (table == nullptr) return Refuse(result::kBadIndex);
  if (!table->Active()) return Refuse(result::kPointTableNotBegun);
  // A failed table can still be active, so its state is tested separately and has its own result
  // code.
  if (table->State() == motion::TableState::Failed) return Refuse(result::kPointTableFailed);
  const auto points = PointsOf(command.payload, *header, table->AxisCount());
  if (!points) return Refuse(result::kBadPayload);
  // A batch that just fills the room is accepted; there is no partial append.
  if (points->size() > table->Room()) return Refuse(result::kPointTableFull);
  table->Append(*points);
  return Done();
}

// Reports state and point counts. It also answers for a table that has not begun, so a host can
// poll it at any time.
CommandReply Status(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<TableStatusPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  const PointTable* table = TableNamed(model, payload->table);
  if (table == nullptr) return Refuse(result::kBadIndex);
  payload->state = static_cast<std::int32_t>(table->State());
  payload->pointsDone = table->PointsDone();
  payload->pointsWaiting = table->PointsWaiting();
  return AnswerRecord(*payload);
}

// Reports the current point and the time elapsed in it, which is why the table must have begun,
// unlike for Status.
CommandReply Step(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<TableStepPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  const PointTable* table = TableNamed(model, payload->table);
  if (table == nullptr) return Refuse(result::kBadIndex);
  if (!table->Active()) return Refuse(result::kPointTableNotBegun);
  payload->point = table->CurrentPoint();
  payload->elapsed = table->CurrentElapsed();
  return AnswerRecord(*payload);
}

}  // namespace

// Ties each point table command number to its handler; engineOf is passed on so that the right
// network's model can be found.
void RegisterPointTableCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kTableBegin, &Begin);
  RegisterModelWork(commands, engineOf, command::kTableEnd, &End);
  RegisterModelWork(commands, engineOf, command::kTableHold, &Hold);
  RegisterModelWork(commands, engineOf, command::kTableBatch, &Batch);
  RegisterModelWork(commands, engineOf, command::kTableStatus, &Status);
  RegisterModelWork(commands, engineOf, command::kTableStep, &Step);
}

}  // namespace sim
