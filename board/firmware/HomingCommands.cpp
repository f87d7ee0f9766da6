// Homing: the start of one axis or of a list of axes, and the homing
// settings the board keeps per axis (see motion/AxisHoming.h).

#include <array>
#include <bitset>
#include <cmath>
#include <optional>

#include "firmware/AxisSettingCommands.h"
#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"

namespace sim {

namespace {

using motion::AxisMotion;
using motion::Refusal;

constexpr std::int32_t kMaxListedAxes = DriveAxes::kMaxAxes;

// Turns the motion engine's verdict into a reply: no refusal is success, and the others are
// translated to board result codes by ResultOf.
CommandReply Outcome(Refusal refusal) { return refusal == Refusal::None ? Done() : Refuse(ResultOf(refusal)); }

// Starts one axis. A refused start, or one from a state that is not negative, is answered at once;
// an accepted start from a negative state is left without a reply here.
CommandReply StartHoming(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<AxisIntValuePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // The state is read before the start, since starting may change it and the way the command is
  // answered depends on the state it was in.
  const bool fromError = engine->State() < 0;
  const Refusal refusal = engine->StartHoming(payload->value);
  if (refusal != Refusal::None || !fromError) return Outcome(refusal);
  // The command's header goes to the axes along with the axis, because the handler returns no
  // answer of its own on this path.
  model.axes.AwaitStartShown(payload->axis, command.header);
  return CommandReply::NeverAnswered();
}

// Every listed axis starts, in the same cycle, or none does.
CommandReply StartHomingList(NetworkModel& model, const FirmwareCommand& command) {
  const auto count = RecordIn<std::int32_t>(command.payload);
  // The count is bounded before the loop because it indexes a fixed array of kMaxListedAxes
  // entries; an empty list is refused too.
  if (!count || *count < 1 || *count > kMaxListedAxes) return Refuse(result::kBadPayload);
  std::array<HomingListEntry, kMaxListedAxes> entries{};
  std::bitset<DriveAxes::kMaxAxes> listed;
  for (std::int32_t n = 0; n < *count; ++n) {
    // Entries follow the 4-byte count at a stride of 4 bytes, so entry 0 is read at offset 4 and
    // entry 2 at offset 12. A payload shorter than its count claims fails here, before an axis has
    // moved.
    const auto entry = RecordIn<HomingListEntry>(command.payload, 4 + 4 * static_cast<std::size_t>(n));
    if (!entry) return Refuse(result::kBadPayload);
    if (model.axes.Motion(entry->axis) == nullptr) return Refuse(result::kBadIndex);
    // An axis listed twice refuses the whole list. Without this the second start would reach an
    // axis that the first had already set going, after the checks below had passed it.
    if (listed.test(entry->axis)) return Refuse(result::kBadPayload);
    listed.set(entry->axis);
    entries[static_cast<std::size_t>(n)] = *entry;
  }
  // A separate pass over the whole list before the first start is what makes it all or nothing: if
  // the third axis refuses, the first two have not been started.
  for (std::int32_t n = 0; n < *count; ++n) {
    const Refusal refusal = model.axes.Motion(entries[static_cast<std::size_t>(n)].axis)->CheckHoming();
    if (refusal != Refusal::None) return Refuse(ResultOf(refusal));
  }
  std::optional<std::uint16_t> fromError;
  for (std::int32_t n = 0; n < *count; ++n) {
    const HomingListEntry& entry = entries[static_cast<std::size_t>(n)];
    AxisMotion* engine = model.axes.Motion(entry.axis);
    // The state is read before the start, as for a single axis. If several axes start from a
    // negative state, the last one in the list is kept: with axes 3 and 5 in that order, it is 5.
    if (engine->State() < 0) fromError = entry.axis;
    // The result is not looked at, since each listed axis has passed CheckHoming just above.
    engine->StartHoming(entry.argument);
  }
  if (!fromError) return Done();
  model.axes.AwaitStartShown(*fromError, command.header);  // all show their start in the same cycle
  return CommandReply::NeverAnswered();
}

// Serves both the get and the set code; the command code tells them apart. A get fills the value
// into the request's own record and sends it back, so axis and option return as they came. A set
// that the settings cannot take is refused as storage full.
CommandReply Option(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<HomingOptionPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  if (command.header.Code == command::kGetHomingOption) {
    payload->value = engine->Homing().Option(payload->option);
    return AnswerRecord(*payload);
  }
  return engine->Homing().SetOption(payload->option, payload->value) ? Done() : Refuse(result::kStorageFull);
}

// Mode (304, 305) and offset in counts (306, 307).
template <std::int32_t motion::HomingSettings::*Field>
CommandReply IntSetting(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<AxisIntValuePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  if (command.header.Code == command::kGetHomingMode || command.header.Code == command::kGetHomeOffset) {
    payload->value = engine->Homing().*Field;
    return AnswerRecord(*payload);
  }
  // The value is stored as it came, with no range check here; the member pointer given at
  // registration decides which setting it lands in.
  engine->Homing().*Field = payload->value;
  return Done();
}

// Reads or replaces the whole speed pattern of an axis. A set is checked in full before the
// assignment, so a refused command leaves the old pattern as it was.
CommandReply Pattern(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<HomingPatternPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  motion::HomingSpeedPattern& pattern = engine->Homing().pattern;
  if (command.header.Code == command::kGetHomingPattern) {
    *payload = {payload->axis, pattern.mode, pattern.speed, pattern.acceleration, pattern.deceleration,
                pattern.reverseSpeed};
    return AnswerRecord(*payload);
  }
  // NaN and infinity are refused here, so they never enter the stored pattern through this
  // command.
  const auto finite = [](double value) { return std::isfinite(value); };
  if (payload->mode > motion::kSpeedModeLast || !finite(payload->speed) || !finite(payload->acceleration) ||
      !finite(payload->deceleration) || !finite(payload->reverseSpeed)) {
    return Refuse(result::kBadPayload);
  }
  pattern = {payload->mode, payload->speed, payload->acceleration, payload->deceleration, payload->reverseSpeed};
  return Done();
}

// Reads or sets the offset together with its direction and the move to zero. Get and set share one
// command code, so the payload's sub-operation chooses. The offset is the same field that the
// plain offset commands use, so a change made by either shows in both.
CommandReply OffsetEx(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<HomeOffsetExPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  motion::HomingSettings& settings = engine->Homing();
  if (payload->subOp == kSubOpGet) {
    payload->moveToZero = settings.moveToZero;
    payload->direction = settings.offsetDirection;
    payload->counts = settings.offset;
    return AnswerRecord(*payload);
  }
  // An unknown sub-operation is refused before the first field is written.
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);
  settings.moveToZero = payload->moveToZero;
  settings.offsetDirection = payload->direction;
  settings.offset = payload->counts;
  return Done();
}

}  // namespace

// Get and set codes share a handler where it looks at the command code itself; the mode and offset
// pairs differ only in the member pointer given as template argument. A new get code for
// IntSetting must also be added to its test of the code, or it would be taken as a set.
void RegisterHomingCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kStartHoming, &StartHoming);
  RegisterModelWork(commands, engineOf, command::kStartHomingList, &StartHomingList);
  RegisterModelWork(commands, engineOf, command::kSetHomingOption, &Option);
  RegisterModelWork(commands, engineOf, command::kGetHomingOption, &Option);
  RegisterModelWork(commands, engineOf, command::kSetHomingMode, &IntSetting<&motion::HomingSettings::mode>);
  RegisterModelWork(commands, engineOf, command::kGetHomingMode, &IntSetting<&motion::HomingSettings::mode>);
  RegisterModelWork(commands, engineOf, command::kSetHomeOffset, &IntSetting<&motion::HomingSettings::offset>);
  RegisterModelWork(commands, engineOf, command::kGetHomeOffset, &IntSetting<&motion::HomingSettings::offset>);
  RegisterModelWork(commands, engineOf, command::kSetHomingPattern, &Pattern);
  RegisterModelWork(commands, engineOf, command::kGetHomingPattern, &Pattern);
  RegisterModelWork(commands, engineOf, command::kHomeOffsetEx, &OffsetEx);
}

}  // namespace sim
